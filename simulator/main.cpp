// The simulated phone: starts the platform and its drivers, runs the program's entry on the
// main thread and plays a script of the user's actions and the bench's settings.
//
// A run goes through four steps: the command line and the script are read and checked (nothing
// has run when they are wrong), the phone is set up (outputs, platform, module, handlers), the
// program runs with the script played on it, and the run ends (snapshot, outputs, exit code).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/hal.h"

#include "platform/host/kernel/debug_output.h"
#include "platform/host/program_module.h"
#include "platform/host/runtime.h"
#include "platform/host/screen/screen_output.h"
#include "platform/host/trace.h"
#include "platform/host/user/module_resources.h"
#include "resources/embedded_resources.h"
#include "shell/app_main.h"
#include "simulator/console.h"
#include "simulator/desktop_window.h"
#include "simulator/exit_code.h"
#include "simulator/leak_check.h"
#include "simulator/options.h"
#include "simulator/phone_status.h"
#include "simulator/real_devices.h"
#include "simulator/restart.h"
#include "simulator/run_files.h"
#include "simulator/run_report.h"
#include "simulator/script.h"
#include "simulator/script_player.h"

namespace {

using sim::kExitCannotStart;
using sim::kExitOutputLost;
using sim::kExitUsage;
HINSTANCE const kModuleInstance = host::kProgramModule;

// Everything one run of the simulator holds, from the command line to its end.
struct Session {
    sim::Options options;
    std::string scriptText;
    std::string scriptName; // in messages
    // What the set-up needs of the whole script, from the check before the run; the actions
    // themselves are read from the text again as they are played (PlayedActions).
    struct {
        bool snapshots = false;               // a `snapshot` line
        bool expectsTrace = false;            // an `expect ... trace` line
        bool expectsLog = false;              // an `expect ... log` line
        std::vector<sim::Action> expects;     // the `expect` lines this process plays
        std::vector<sim::Action> resumedSets; // after a restart: the settings up to its line
        sim::ScriptReader::Position playFrom; // where the lines this process plays start
    } summary;
    bool wantsWindow = false;

    std::FILE* log = stderr;
    std::FILE* trace = nullptr;
    // The phone's screen, when the run shows it or takes pictures of it.
    std::unique_ptr<host::ScreenOutput> screen;
    std::unique_ptr<sim::DesktopWindow> desktop;
    // What the phone is doing, for the window's title or, headless, stderr.
    sim::PhoneStatus status;
    // The verdict: the script's expectations and --compare.
    std::unique_ptr<sim::RunReport> report;
};

// The one session of this process; the power-off and reboot handlers reach it from the
// program's threads.
Session session;

// ---- Reading the command line and the script -------------------------------------------------

// The longest script read: far more than a day's run of generated lines, and far less than
// the memory its check and its run would need. Standard input may otherwise stream without end.
constexpr std::size_t kLongestScript = std::size_t{64} << 20;

// The text of a script file, or of standard input for "-", up to and with its first NUL byte:
// the check refuses the script at that line, so nothing after it is read (/dev/zero is one
// block). Nothing when it was read, else why not. A directory is no script, and neither is a
// text longer than kLongestScript.
std::optional<std::string> ReadScript(const std::string& name, std::string& text) {
    const bool standardInput = name == "-";
    const int file = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::strerror(errno);
    }
    const std::string tooLong = "it is longer than " + std::to_string(kLongestScript >> 20) +
                                " MiB (" + std::to_string(kLongestScript) +
                                " bytes), the most a script may hold";
    std::optional<std::string> failure;
    struct stat info {};
    if (::fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
        failure = std::strerror(EISDIR);
    } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
        text.reserve(std::min(static_cast<std::size_t>(info.st_size), kLongestScript));
    }
    char block[65536];
    while (!failure) {
        const ssize_t got = ::read(file, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                failure = std::strerror(errno);
            }
            break;
        }
        const void* nul = std::memchr(block, '\0', static_cast<std::size_t>(got));
        const std::size_t kept = nul != nullptr ? static_cast<const char*>(nul) - block + 1
                                                : static_cast<std::size_t>(got);
        if (kept > kLongestScript - text.size()) {
            failure = tooLong;
            break;
        }
        text.append(block, kept);
        if (nul != nullptr) {
            break;
        }
    }
    if (!standardInput) {
        ::close(file);
    }
    return failure;
}

// Each step returns the exit code to end with when the run cannot go on, else nothing.
std::optional<int> ParseCommandLine(int argc, char** argv, Session& run) {
    std::string error;
    if (!sim::ParseOptions(argc, argv, run.options, error)) {
        std::fprintf(stderr, "quorvix: %s\n%s", error.c_str(), sim::Usage());
        return kExitUsage;
    }
    const sim::Options& options = run.options;
    if (options.help) {
        std::fputs(sim::Help(), stdout);
        return 0;
    }
    // An output that is another file of the run would overwrite it: nothing is written then,
    // not even a report.
    if (auto clash = sim::ClashingFiles(options)) {
        std::fprintf(stderr, "quorvix: %s\n", clash->c_str());
        return kExitUsage;
    }
    run.scriptName = options.scriptName.value_or(
        options.script && *options.script == "-" ? "<stdin>" : options.script.value_or(""));
    run.report = std::make_unique<sim::RunReport>(options, run.scriptName);
    if (!options.script) {
        return std::nullopt;
    }
    if (const auto failure = ReadScript(*options.script, run.scriptText)) {
        const std::string why = "cannot read script " + *options.script + ": " + *failure;
        std::fprintf(stderr, "quorvix: %s\n", why.c_str());
        run.report->ScriptError(0, why);
        return run.report->Conclude(kExitUsage, [] { return std::unique_ptr<sim::LineReader>(); });
    }
    if (options.restartScript) {
        ::close(*options.restartScript); // read: the copy is gone with it
    }
    // The whole script is checked before anything runs. Only what the set-up needs is kept, so
    // that a long script costs little more than its text. After a restart this process plays
    // the bench's settings up to the line that restarted the phone (the hardware stays as the
    // bench set it), then the lines after it.
    sim::ScriptReader reader(run.scriptText, run.scriptName);
    const int after = options.resumeAfter;
    auto& summary = run.summary;
    while (auto action = reader.Next()) {
        summary.snapshots = summary.snapshots || action->Is<sim::SnapshotLine>();
        if (action->Is<sim::ExpectLine>()) {
            const auto source = action->As<sim::ExpectLine>().expectation.source;
            summary.expectsTrace =
                summary.expectsTrace || source == sim::Expectation::Source::Trace;
            summary.expectsLog = summary.expectsLog || source == sim::Expectation::Source::Log;
        }
        if (action->line <= after) {
            if (action->Is<sim::SetLine>()) {
                summary.resumedSets.push_back(*action);
            }
            summary.playFrom = reader.Tell();
        } else if (action->Is<sim::ExpectLine>()) {
            summary.expects.push_back(*action);
        }
    }
    if (!reader.Error().empty()) {
        std::fprintf(stderr, "quorvix: %s\n", reader.Error().c_str());
        run.report->ScriptError(0, reader.Error());
        return run.report->Conclude(kExitUsage, [] { return std::unique_ptr<sim::LineReader>(); });
    }
    if (after == 0) {
        summary.playFrom = sim::ScriptReader(run.scriptText, run.scriptName).Tell();
    }
    return std::nullopt;
}

// ---- Setting up the phone --------------------------------------------------------------------

std::FILE* OpenOutput(const std::string& name, bool append) {
    std::FILE* file = std::fopen(name.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "quorvix: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
    }
    return file;
}

// Writes out what the log and the trace hold buffered. Each of the two files that lost a write
// says so in one line on stderr; false when one did. The files stay open: the program's threads
// may still be writing.
bool FlushOutputs() {
    host::Trace& trace = host::Trace::Instance();
    trace.Flush();
    bool whole = true;
    const struct {
        const char* what;
        const std::optional<std::string>& name;
        int error;
    } outputs[] = {
        {"log", session.options.logFile, host::DebugLog::Instance().WriteError()},
        {"trace", session.options.traceFile, trace.WriteError()},
    };
    for (const auto& output : outputs) {
        if (output.name && output.error != 0) {
            std::fprintf(stderr, "quorvix: cannot write the %s %s: %s\n", output.what,
                         output.name->c_str(), std::strerror(output.error));
            whole = false;
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return whole;
}

// The restart's hand-over: a trace that has lost a write is not carried on by the next process.
void FlushOutputsForRestart() {
    if (!FlushOutputs()) {
        sim::CheckForLeaks();
        _exit(kExitOutputLost);
    }
}

// The screen, when the run shows it in a window or takes pictures of it.
std::optional<int> SetUpScreen(Session& run) {
    // The console may be asked for a snapshot at any time.
    const bool takesSnapshots =
        run.options.snapshotOnExit || run.options.console || run.summary.snapshots;
    // With a display and no --headless the phone's screen opens on the desktop.
    run.wantsWindow = !run.options.headless && sim::DisplayNamed();
    if (!takesSnapshots && !run.wantsWindow) {
        return std::nullopt;
    }
    std::string error;
    run.screen = host::ScreenOutput::Create(error);
    if (!run.screen) {
        std::fprintf(stderr, "quorvix: %s\n", error.c_str());
        return kExitCannotStart;
    }
    return std::nullopt;
}

std::optional<int> SetUpOutputs(Session& run) {
    const sim::Options& options = run.options;
    // A host limit on the size of files shows as a failed write, reported, not as the end of
    // the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // The golden trace is opened now and read when the run ends, from what it holds now: only a
    // regular file is taken, and a FIFO is refused without being opened.
    if (options.compareWith) {
        std::string error;
        if (!run.report->OpenGolden(error)) {
            std::fprintf(stderr, "quorvix: cannot read the golden trace %s: %s\n",
                         options.compareWith->c_str(), error.c_str());
            return kExitUsage;
        }
    }
    // The report is written when the run ends; that it can be is known now (a folder, a
    // missing one or an empty name is refused here; a FIFO nobody reads is not waited on).
    if (options.junitFile) {
        const int file =
            ::open(options.junitFile->c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        if (file < 0) {
            std::fprintf(stderr, "quorvix: cannot write the report %s: %s\n",
                         options.junitFile->c_str(), std::strerror(errno));
            return kExitUsage;
        }
        ::close(file);
    }
    // The snapshot is written when the run ends; that it can be is known now. An existing file
    // stays as it is until then.
    if (options.snapshotOnExit) {
        const int file =
            ::open(options.snapshotOnExit->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) {
            std::fprintf(stderr, "quorvix: cannot write the snapshot %s: %s\n",
                         options.snapshotOnExit->c_str(), std::strerror(errno));
            return kExitUsage;
        }
        ::close(file);
    }
    if (options.logFile &&
        (run.log = OpenOutput(*options.logFile, options.appendOutputs)) == nullptr) {
        return kExitUsage;
    }
    if (options.traceFile &&
        (run.trace = OpenOutput(*options.traceFile, options.appendOutputs)) == nullptr) {
        return kExitUsage;
    }
    return std::nullopt;
}

// This run's whole trace, with its file flushed first.
std::unique_ptr<sim::LineReader> WholeTrace(const Session& run) {
    if (run.trace != nullptr) {
        std::fflush(run.trace);
    }
    return sim::RunTrace(run.options);
}

// The screen at the end of the run, for --snapshot-on-exit; false when it could not be written.
bool WriteExitSnapshot(const Session& run) {
    if (!run.options.snapshotOnExit || !run.screen) {
        return true;
    }
    std::string error;
    if (!run.screen->WriteSnapshot(*run.options.snapshotOnExit, error)) {
        std::fprintf(stderr, "quorvix: cannot write the snapshot %s: %s\n",
                     run.options.snapshotOnExit->c_str(), error.c_str());
        return false;
    }
    return true;
}

// The power-off key switches the phone off: the run ends there, as the phone does. A reboot
// starts the program again from a fresh process.
void SetUpPowerHandlers() {
    host::SetPowerOffHandler([] {
        host::Trace::Instance().Record("power off");
        if (!session.options.script) {
            std::fputs("quorvix: switched off\n", stderr); // an interactive run says why it ends
        }
        const bool written = WriteExitSnapshot(session);
        const bool whole = FlushOutputs();
        session.report->EndedEarly(sim::PlayingLine(), "the phone was switched off");
        const int exitCode = session.report->Conclude(!written ? kExitCannotStart
                                                      : whole  ? 0
                                                               : kExitOutputLost,
                                                      [] { return WholeTrace(session); });
        std::fflush(stdout);
        std::fflush(stderr);
        sim::CheckForLeaks();
        _exit(exitCode);
    });
    host::SetRebootHandler([] {
        host::Trace::Instance().Record("restart");
        if (!session.options.script) {
            std::fputs("quorvix: restarting\n", stderr);
        }
        sim::RestartSimulator(session.options, session.scriptText, session.scriptName,
                              sim::PlayingLine(), FlushOutputsForRestart);
    });
}

// The platform with its drivers, the module's resources and the outputs, and the bench's
// settings at the top of the script; the program is not started yet.
std::optional<int> SetUpPhone(Session& run) {
    if (auto failed = SetUpScreen(run)) {
        return failed;
    }
    if (auto failed = SetUpOutputs(run)) {
        return failed;
    }
    const host::ClockMode mode = run.options.clock.value_or(
        run.options.script ? host::ClockMode::Simulated : host::ClockMode::Real);
    host::ResetPlatform(mode, host::IdlePolicy::ReturnToController);
    // The loader makes the module's resources available under its instance handle.
    if (!host::RegisterModule(kModuleInstance, {kQuorvixResources, kQuorvixResourcesSize})) {
        std::fprintf(stderr, "quorvix: the module's resources do not parse\n");
        return kExitCannotStart;
    }
    // The run keeps only what the bench reads back while it goes on, and of that only what may
    // still be read: the trace for the script's `expect ... trace` lines and for --compare
    // (which compares each record as it is written, and keeps them from the first that differs
    // on), the log for `expect ... log`; the console may be asked for either. Of each only the
    // stretch the next expect line looks at is kept, so that memory and the temporary folder
    // stay flat however long the phone runs. The phone's status (in the window or on an
    // interactive stderr) follows the log's lines as they are written.
    const bool console = run.options.console;
    const bool expectsTrace = console || run.summary.expectsTrace;
    const bool expectsLog = console || run.summary.expectsLog;
    host::Trace::Instance().SetKeep(expectsTrace || run.options.compareWith.has_value());
    host::DebugLog::Instance().SetKeep(expectsLog);
    run.report->Expectations().LooksAt(expectsTrace, expectsLog);
    run.report->StartComparing();
    if (!run.options.script || run.wantsWindow) {
        run.status.Follow();
    }
    host::DebugLog::Instance().SetFile(run.log);
    host::Trace::Instance().SetFile(run.trace);
    std::string error;
    if (!sim::ConnectRealDevices(run.options, mode, error)) {
        std::fprintf(stderr, "quorvix: %s\n", error.c_str());
        return kExitUsage;
    }
    SetUpPowerHandlers();

    run.report->ExpectLines(run.summary.expects);
    return std::nullopt;
}

// ---- Running the program ---------------------------------------------------------------------

// Shows what the phone is doing when that changed: in the window's title, or on stderr in an
// interactive headless run (a script's run keeps its stderr for its own messages).
void ShowStatus(Session& run) {
    if (!run.status.Update()) {
        return;
    }
    const std::string summary = run.status.Summary();
    if (run.desktop) {
        run.desktop->ShowStatus(summary);
    } else if (!run.options.script) {
        std::fprintf(stderr, "quorvix: %s\n", summary.empty() ? "idle" : summary.c_str());
    }
}

sim::PlayHooks DesktopHooks(Session& run) {
    sim::PlayHooks hooks;
    hooks.verdict = &run.report->Expectations();
    if (run.desktop) {
        sim::DesktopWindow& desktop = *run.desktop;
        hooks.wait = [&desktop](std::uint64_t ms) { desktop.Wait(ms); };
        hooks.afterLine = [&desktop, &run] {
            ShowStatus(run);
            desktop.Present();
        };
        hooks.stopRequested = [&desktop] { return desktop.CloseRequested(); };
    }
    if (run.screen) {
        host::ScreenOutput& screen = *run.screen;
        hooks.snapshot = [&screen](const std::string& path) -> std::optional<std::string> {
            std::string failure;
            if (!screen.WriteSnapshotInWorkingFolder(path, failure)) {
                return failure;
            }
            return std::nullopt;
        };
    }
    return hooks;
}

// The actions this process plays, read from the script's text a batch at a time, so that a long
// script is never held parsed whole: first the settings a restart keeps, then the lines from
// where this process starts.
class PlayedActions {
public:
    explicit PlayedActions(const Session& run)
        : reader_(run.scriptText, run.scriptName), first_(run.summary.resumedSets) {
        reader_.Seek(run.summary.playFrom);
    }
    // The next batch; empty at the end. The script was checked whole before, so no line fails.
    std::vector<sim::Action> Next() {
        std::vector<sim::Action> batch = std::move(first_);
        first_.clear();
        while (batch.size() < kBatch) {
            auto action = reader_.Next();
            if (!action) {
                break;
            }
            batch.push_back(std::move(*action));
        }
        return batch;
    }

private:
    static constexpr std::size_t kBatch = 1024;
    sim::ScriptReader reader_;
    std::vector<sim::Action> first_;
};

// Plays the batches after the first on from `actions`, until the script ends or a line ends it.
sim::PlayResult PlayTheScript(std::span<const sim::Action> actions, PlayedActions& batches,
                              const host::ThreadObject& mainThread, const sim::PlayHooks& hooks) {
    std::vector<sim::Action> batch;
    for (;;) {
        sim::PlayResult played = sim::PlayScript(actions, mainThread, hooks);
        if (played.outcome != sim::PlayResult::Outcome::Ended) {
            return played;
        }
        batch = batches.Next();
        if (batch.empty()) {
            return played;
        }
        actions = batch;
    }
}

// Starts the program, plays the script on it and, without a script, lets it run until it ends
// or the window is closed. Returns the run's exit code.
int RunProgram(Session& run) {
    // The `set` and `fault` lines at the top prepare the phone before it is switched on.
    PlayedActions batches(run);
    std::vector<sim::Action> first = batches.Next();
    std::size_t prepared = sim::PrepareThePhone(first);
    while (!first.empty() && prepared == first.size()) {
        first = batches.Next();
        prepared = sim::PrepareThePhone(first);
    }
    const std::span<const sim::Action> actions(first);

    auto& scheduler = host::Scheduler::Instance();
    static wchar_t commandLine[] = L"";
    auto mainThread = scheduler.StartThread("main", [] {
        return static_cast<std::uint32_t>(AppMain(kModuleInstance, nullptr, commandLine, SW_SHOW));
    });
    if (!mainThread) {
        std::fprintf(stderr, "quorvix: cannot start the program's main thread\n");
        return kExitCannotStart;
    }

    if (run.wantsWindow) {
        std::string why;
        run.desktop = sim::DesktopWindow::Open(*run.screen, run.options.scale, why);
        if (!run.desktop) {
            std::fprintf(stderr, "quorvix: no desktop window (%s); running headless\n",
                         why.c_str());
        }
    }
    int exitCode = 0;
    const sim::PlayHooks hooks = DesktopHooks(run);
    const sim::PlayResult played =
        PlayTheScript(actions.subspan(prepared), batches, *mainThread, hooks);
    using Outcome = sim::PlayResult::Outcome;
    switch (played.outcome) {
    case Outcome::LineFailed:
        std::fprintf(stderr, "quorvix: %s:%d: %s\n", run.scriptName.c_str(), played.line,
                     played.message.c_str());
        exitCode = kExitUsage;
        run.report->ScriptError(played.line, played.message);
        break;
    case Outcome::ExpectFailed:
        std::fprintf(stderr, "quorvix: %s:%d: %s\n", run.scriptName.c_str(), played.line,
                     played.message.c_str());
        break;
    case Outcome::ProgramEnded:
        std::fprintf(stderr, "quorvix: the program ended before line %d of the script\n",
                     played.line);
        run.report->EndedEarly(played.line - 1, "the program ended");
        break;
    case Outcome::Ended:
    case Outcome::Quit:
        break;
    }
    const bool goesOn = played.outcome == Outcome::Ended || played.outcome == Outcome::ProgramEnded;
    if (goesOn && run.options.console) {
        // After the script, if there was one, the lines typed; their end is the run's end.
        const sim::ConsoleEnd end =
            sim::RunConsole(*mainThread, hooks, run.desktop.get(), [&run] { ShowStatus(run); });
        if (end == sim::ConsoleEnd::ProgramEnded && scheduler.HasEnded(*mainThread)) {
            exitCode = static_cast<int>(mainThread->ExitCode());
        }
    } else if (goesOn) {
        // Closing the window switches the phone off, as `quit` does.
        const bool closed =
            run.desktop && !run.options.script && run.desktop->RunUntilEnded(*mainThread, [&run] {
                ShowStatus(run);
                return true;
            });
        if (!run.desktop && !run.options.script && scheduler.Mode() == host::ClockMode::Real) {
            // Headless on the real clock the phone runs on its own; its status goes to stderr.
            constexpr std::uint64_t kStatusStepMs = 100;
            while (!scheduler.HasEnded(*mainThread)) {
                scheduler.AdvanceBy(kStatusStepMs); // lets the time pass on the real clock
                ShowStatus(run);
            }
        } else if (!run.desktop && !run.options.script) {
            scheduler.RunUntilEnded(*mainThread);
        }
        if (!closed && scheduler.HasEnded(*mainThread)) {
            exitCode = static_cast<int>(mainThread->ExitCode());
        }
    }
    // The window stays until the process ends: its libraries' teardown (D-Bus, the GL driver)
    // leaves blocks behind that the leak check at the end would otherwise report as ours.
    return exitCode;
}

// ---- Ending the run --------------------------------------------------------------------------

// Writes what the run leaves behind and ends the process. Threads still running end with the
// process, as on the phone when it is switched off.
[[noreturn]] void EndRun(Session& run, int exitCode) {
    if (!WriteExitSnapshot(run)) {
        exitCode = kExitCannotStart;
    }
    if (!FlushOutputs() && exitCode == 0) {
        exitCode = kExitOutputLost;
    }
    exitCode = run.report->Conclude(exitCode, [&run] { return WholeTrace(run); });
    std::fflush(stdout);
    std::fflush(stderr);
    sim::CheckForLeaks();
    _exit(exitCode);
}

} // namespace

int main(int argc, char** argv) {
    if (auto failed = ParseCommandLine(argc, argv, session)) {
        return *failed;
    }
    if (auto failed = SetUpPhone(session)) {
        return *failed;
    }
    EndRun(session, RunProgram(session));
}
