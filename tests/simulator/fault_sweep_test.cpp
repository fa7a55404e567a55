// Every faultable platform service, failing at its first calls in each of the program's main
// scenarios, run as the whole simulator in the AddressSanitizer build: each run ends cleanly
// (exit code 0, no sanitizer report, the leak check passed at its end), and where the program
// reports the failure its line is in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/faults.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Runs the simulator once for each scenario, faultable service and call number, and gathers what
// went wrong. AllRuns makes a flat list of runs by putting a fault line where FAULT stands in each
// script. Worker threads take runs off that list by a shared atomic index, each with its own
// folder for trace and log. For a first failing call listed in kFailureLines, the trace must show
// the fault and the log the expected line. Results are collected under one mutex and reported
// after the threads are joined.
const std::string kBinary = QUORVIX_BINARY;

// The call counted from the fault line that fails: 1 to this.
constexpr std::uint32_t kLastNth = 3;

// Calls are counted from the FAULT line, so what stands before it runs undisturbed: "the end"
// starts video and loopback first and so sweeps only the calls made while closing.
struct Scenario {
    // Also the first half of a key in kFailureLines, so a scenario renamed here must be renamed
    // there too.
    const char* name;
    // The script; FAULT stands where the fault is armed.
    const char* script;
};

// Only menu commands, keys and waits, which fit whatever a failure left on the screen.
constexpr Scenario kScenarios[] = {
    {"video with PIP", "wait 100\nFAULT\nmenu Camera/Start\nwait 500\nmenu Camera/PIP Start\n"
                       "wait 500\nmenu Camera/PIP Stop\nwait 200\nmenu Camera/Stop\nwait 100\n"
                       "quit\n"},
    {"a camera dialog", "wait 100\nFAULT\nmenu Camera/Start\nwait 300\nmenu Camera/Brightness\n"
                        "wait 100\nkey escape\nwait 100\nquit\n"},
    {"the loopback", "wait 100\nFAULT\nmenu Audio/Start Loopback\nwait 1000\n"
                     "menu Audio/Stop Loopback\nwait 100\nquit\n"},
    {"a recording", "wait 100\nFAULT\nmenu WaveIn/Record Wave\nwait 6000\nquit\n"},
    {"the end", "wait 100\nmenu Camera/Start\nwait 300\nmenu Audio/Start Loopback\nwait 300\n"
                "FAULT\nkey alt+f4\n"},
};

// The line the program writes when the first call of a service from the fault line fails.
const std::map<std::pair<std::string, std::string>, std::string> kFailureLines = {
    {{"video with PIP", "thread_create"}, "appInit : Create MAF_VE_Thread failed!\r\n"},
    {{"video with PIP", "event_create"}, " Failed to open camera event\r\n"},
    {{"video with PIP", "device_open"}, " PlayVideoFile::Failed to open camera device\r\n"},
    {{"video with PIP", "ddraw_create"}, "maf:DirectDrawCreate FAILED\r\n"},
    {{"video with PIP", "ddraw_query_interface"}, "maf:QueryInterface FAILED\r\n"},
    {{"video with PIP", "ddraw_cooperative_level"}, "maf:SetCooperativeLevel FAILED\r\n"},
    {{"video with PIP", "ddraw_create_surface"}, "maf:CreateSurface FAILED\r\n"},
    {{"video with PIP", "ddraw_get_caps"}, "maf:GetCaps FAILED\r\n"},
    {{"video with PIP", "ddraw_update_overlay"}, "maf:Unable to show overlay surface!\r\n"},
    {{"a camera dialog", "thread_create"}, "appInit : Create MAF_VE_Thread failed!\r\n"},
    {{"a camera dialog", "device_open"}, " PlayVideoFile::Failed to open camera device\r\n"},
    {{"the loopback", "thread_create"}, "appInit : Create hAudioInThread failed!\r\n"},
    {{"the loopback", "heap_alloc"}, "ringInit failed\r\n"},
    {{"the loopback", "event_create"}, "Unable to create completion event\r\n"},
    {{"the loopback", "wave_in_open"}, "waveInOpen failed. mr=00000004\r\n"},
    {{"the loopback", "wave_in_prepare"}, "waveInPrepareHeader failed. mr=00000007\r\n"},
    {{"the loopback", "wave_in_add_buffer"}, "waveInAddBuffer failed. mr=00000001\r\n"},
    {{"the loopback", "wave_in_start"}, "waveInStart failed. mr=00000001\r\n"},
    {{"the loopback", "wave_in_unprepare"}, "waveInUnprepareHeader failed. mr=00000001\r\n"},
    {{"the loopback", "wave_in_close"}, "warning: waveInClose failed. mr=00000001\r\n"},
    {{"the loopback", "wave_out_open"}, "waveOutOpen failed. mr=00000004\r\n"},
    {{"the loopback", "wave_out_prepare"}, "waveOutPrepareHeader failed. mr=00000007\r\n"},
    {{"the loopback", "wave_out_unprepare"}, "waveOutUnprepareHeader failed. mr=00000001\r\n"},
    {{"a recording", "heap_alloc"},
     "Unable to allocate 882000 bytes for 5000 ms of audio data\r\n"},
    {{"a recording", "event_create"}, "Unable to create completion event\r\n"},
    {{"a recording", "file_open"}, "Error opening wavrec.wav. Error code = 0x00000005"},
    {{"a recording", "file_write"}, "Error writing file header\r\n"},
    {{"a recording", "wave_in_open"}, "waveInOpen failed. mr=00000004\r\n"},
    {{"a recording", "wave_in_prepare"}, "waveInPrepareHeader failed. mr=00000007\r\n"},
    {{"a recording", "wave_in_add_buffer"}, "waveInAddBuffer failed. mr=00000001\r\n"},
    {{"a recording", "wave_in_start"}, "waveInStart failed. mr=00000001\r\n"},
    {{"a recording", "wave_in_unprepare"}, "waveInUnprepareHeader failed. mr=00000001\r\n"},
    {{"a recording", "wave_in_close"}, "warning: waveInClose failed. mr=00000001\r\n"},
};

// One simulator run, ready to play: the script already holds its fault line, and scenario and
// service together form the key into kFailureLines.
struct SweepRun {
    std::string scenario;
    std::string service;
    std::uint32_t nth = 0;
    std::string script;
};

// Builds the full product of scenarios, services and call numbers. Each service added to
// host::FaultPoint before kCount adds 15 runs, from five scenarios times three call numbers, with
// no change here.
std::vector<SweepRun> AllRuns() {
    std::vector<SweepRun> runs;
    for (const Scenario& scenario : kScenarios) {
        for (std::size_t point = 0; point < static_cast<std::size_t>(host::FaultPoint::kCount);
             ++point) {
            // The same name serves as the word in the script's fault line, as the key into
            // kFailureLines and as the text looked for in the trace.
            const std::string service(host::Faults::Name(static_cast<host::FaultPoint>(point)));
            for (std::uint32_t nth = 1; nth <= kLastNth; ++nth) {
                std::string script = scenario.script;
                // Replaces the five letters of FAULT, giving for example "fault device_open 2". A
                // script without the word would make find return npos and replace throw
                // std::out_of_range.
                script.replace(script.find("FAULT"), 5,
                               "fault " + service + " " + std::to_string(nth));
                runs.push_back({scenario.name, service, nth, script});
            }
        }
    }
    return runs;
}

class FaultSweep : public test::ScratchFolder {};

TEST_F(FaultSweep, EveryServiceFailingInEveryScenarioEndsCleanly) {
    const std::vector<SweepRun> runs = AllRuns();
    // Hands out the runs: each increment gives one index to one worker, so no run is played twice
    // and a slow run holds up only its own thread.
    std::atomic<std::size_t> next{0};
    // Guards failures and linesSeen, which all workers write. The list of runs and kFailureLines
    // are only read while the threads work, so they need no lock.
    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::set<std::pair<std::string, std::string>> linesSeen;
    // Captures the locals by reference, so the threads must be joined before this test's scope
    // ends.
    auto worker = [&](int number) {
        // Workers play at the same time, so a shared folder would let one run overwrite the trace
        // and log another is about to read. Within one worker the runs follow each other and reuse
        // the same two files.
        const std::string folder = Path("worker" + std::to_string(number));
        std::filesystem::create_directory(folder);
        // The old value of next is the index taken. Each worker stops at the first index past the
        // end, so next finishes above runs.size() by one for each worker after the first.
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            const SweepRun& run = runs[i];
            const std::string what =
                run.scenario + ", " + run.service + " " + std::to_string(run.nth);
            const auto result = test::RunProgram({kBinary, "--headless", "--script", "-", "--trace",
                                                  folder + "/trace", "--log", folder + "/log"},
                                                 run.script, folder);
            const std::string trace = test::ReadWholeFile(folder + "/trace");
            const std::string log = test::ReadWholeFile(folder + "/log");
            // Collects each problem of the run instead of stopping at the first, so a bad exit
            // code and a missing log line are reported together.
            std::vector<std::string> wrong;
            if (result.exitCode != 0) {
                wrong.push_back("exit code " + std::to_string(result.exitCode));
            }
            // The first word is part of the names of the sanitizers' reports, the second is how
            // UndefinedBehaviorSanitizer words a finding. Output holding both is listed twice.
            for (const char* report : {"Sanitizer", "runtime error"}) {
                if (result.standardError.find(report) != std::string::npos) {
                    wrong.push_back(std::string("a report: ") + result.standardError);
                }
            }
            const auto line = kFailureLines.find({run.scenario, run.service});
            // The table holds the line for the first failing call only. For calls 2 and 3, and for
            // services with no entry, a run is judged by exit code and reports alone, and the
            // fault need not have fired.
            if (run.nth == 1 && line != kFailureLines.end()) {
                // The space before and the newline after make the name match whole: a record
                // ending in "fault ddraw_create_surface" does not count for ddraw_create, nor does
                // text with a call number after the name, as in the script's own fault line.
                if (trace.find(" fault " + run.service + "\n") == std::string::npos) {
                    wrong.push_back("the fault did not fire");
                } else if (log.find(line->second) == std::string::npos) {
                    wrong.push_back("no line \"" + line->second + "\" in the log:\n" + log);
                } else {
                    std::lock_guard guard(failuresLock);
                    // Reached only when the fault fired and its line was logged, so the set holds
                    // the table entries that were really confirmed.
                    linesSeen.insert(line->first);
                }
            }
            if (!wrong.empty()) {
                // The guard taken for linesSeen was released at the end of its block. Holding it
                // until here would lock a non-recursive mutex twice in one thread.
                std::lock_guard guard(failuresLock);
                for (const std::string& fault : wrong) {
                    failures.push_back(what + ": " + fault);
                }
            }
        }
    };
    // hardware_concurrency may return 0 when the number is not known; the lower bound of 2 still
    // gives workers then.
    const int workers = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (int number = 0; number < workers; ++number) {
        threads.emplace_back(worker, number);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Reported from the test's own thread after the joins, so failures is read here without the
    // lock.
    for (const std::string& failure : failures) {
        ADD_FAILURE() << failure;
    }
    // Catches entries the loop never looked up: a misspelt scenario or service in kFailureLines
    // matches no run and would otherwise go unnoticed.
    EXPECT_EQ(linesSeen.size(), kFailureLines.size());
}

} // namespace
