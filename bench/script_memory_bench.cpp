// Memory of a long script's run: the simulator's peak resident size for a 10 MB script, against
// the same run of a one-line script, as a multiple of the script's size. The script is checked
// whole and played from its text a batch at a time, so the extra should stay near the text's
// own size (a ratio about 1), not grow with the number of parsed actions.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kBinary = QUORVIX_BINARY;

// Runs the simulator headless on `script` and gives its peak resident size in bytes.
double PeakOfRun(const std::string& script) {
    std::vector<std::string> arguments{kBinary, "--headless", "--script", script};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return 0;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

std::string WriteScript(const std::string& name, std::size_t bytes) {
    // The lines of a bench script: waits, settings, faults and user actions.
    static const char* const kLines[] = {
        "wait 1\n",
        "set camera.present 1\n",
        "fault heap_alloc 9\n",
        "command 1\n",
        "drag 165 10 20 30\n",
        "type 1007 hello\n",
        "scroll 165 lineright 4\n",
    };
    const std::string path = "/tmp/" + name + "-" + std::to_string(getpid()) + ".script";
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string line = kLines[i % std::size(kLines)];
        out << line;
        written += line.size();
    }
    // A bad last line: the run is the check of the whole script and nothing of the program.
    out << "end of the bench\n";
    return path;
}

void BM_TenMegabyteScriptPeakOverItsSize(benchmark::State& state) {
    constexpr std::size_t kSize = 10u << 20;
    const std::string big = WriteScript("quorvix-bench-big", kSize);
    const std::string small = WriteScript("quorvix-bench-small", 1);
    double extra = 0;
    for (auto _ : state) {
        extra = PeakOfRun(big) - PeakOfRun(small);
    }
    state.counters["extra_over_script_size"] = extra / static_cast<double>(kSize);
    std::remove(big.c_str());
    std::remove(small.c_str());
}
BENCHMARK(BM_TenMegabyteScriptPeakOverItsSize)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
