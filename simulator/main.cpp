// The simulated phone: starts the platform and its drivers, runs the program's entry on the
// main thread and plays a script of the user's actions and the bench's settings (run.h).
#include <cstdint>

#include "platform/host/bench_entry_points.h"
#include "shell/app_main.h"
#include "shell/bench_entry_points.h"
#include "simulator/run.h"

namespace {

// The program's entry as the phone's loader calls it: the module's instance, no command line.
std::uint32_t ProgramMain() {
    static wchar_t commandLine[] = L"";
    return static_cast<std::uint32_t>(AppMain(sim::kModuleInstance, nullptr, commandLine, SW_SHOW));
}

} // namespace

int main(int argc, char** argv) {
    sim::Run& run = sim::Run::Instance();
    if (auto failed = run.Prepare(argc, argv)) {
        return *failed;
    }
    // The bench may call the hook-switch client from the program's start on, if the program
    // has one.
    if (g_benchEntryPoints.HookInit != nullptr && g_benchEntryPoints.HookSend != nullptr) {
        host::BenchEntryPoints::Instance().Register(
            {[] { return g_benchEntryPoints.HookInit() != FALSE; }, g_benchEntryPoints.HookSend});
    }
    run.End(run.Go(ProgramMain));
}
