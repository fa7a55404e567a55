// The simulated phone: starts the platform and its drivers, runs the program's entry on the
// main thread and plays a script of the user's actions and the bench's settings (run.h).
#include <cstdint>

#include "shell/app_main.h"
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
    run.End(run.Go(ProgramMain));
}
