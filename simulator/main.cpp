// The simulated phone: starts the platform and its drivers, runs the program's entry on the
// main thread and plays a script of the user's actions and the bench's settings.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/user/module_resources.h"
#include "resources/embedded_resources.h"
#include "shell/app_main.h"
#include "simulator/options.h"
#include "simulator/script.h"
#include "simulator/script_player.h"

namespace {

constexpr int kExitUsage = 2;
// The module's instance handle; the phone's loader gives the program its load address.
HINSTANCE const kModuleInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x00010000});

bool ReadScript(const std::string& name, std::string& text) {
    std::ostringstream content;
    if (name == "-") {
        content << std::cin.rdbuf();
    } else {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            return false;
        }
        content << file.rdbuf();
    }
    text = content.str();
    return true;
}

std::FILE* OpenOutput(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "quorvix: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
    }
    return file;
}

} // namespace

int main(int argc, char** argv) {
    sim::Options options;
    std::string error;
    if (!sim::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "quorvix: %s\n%s", error.c_str(), sim::Usage());
        return kExitUsage;
    }

    sim::ParsedScript script;
    if (options.script) {
        std::string text;
        if (!ReadScript(*options.script, text)) {
            std::fprintf(stderr, "quorvix: cannot read script %s: %s\n", options.script->c_str(),
                         std::strerror(errno));
            return kExitUsage;
        }
        script = sim::ParseScript(text, *options.script == "-" ? "<stdin>" : *options.script);
        if (!script.error.empty()) {
            std::fprintf(stderr, "quorvix: %s\n", script.error.c_str());
            return kExitUsage;
        }
    }

    std::FILE* log = stderr;
    if (options.logFile && (log = OpenOutput(*options.logFile)) == nullptr) {
        return kExitUsage;
    }
    std::FILE* trace = nullptr;
    if (options.traceFile && (trace = OpenOutput(*options.traceFile)) == nullptr) {
        return kExitUsage;
    }

    const host::ClockMode mode =
        options.clock.value_or(options.script ? host::ClockMode::Simulated : host::ClockMode::Real);
    host::ResetPlatform(mode, host::IdlePolicy::ReturnToController);
    // The loader makes the module's resources available under its instance handle.
    if (!host::RegisterModule(kModuleInstance, {kQuorvixResources, kQuorvixResourcesSize})) {
        std::fprintf(stderr, "quorvix: the module's resources do not parse\n");
        return 1;
    }
    host::DebugLog::Instance().SetFile(log);
    host::Trace::Instance().SetFile(trace);

    const std::span<const sim::Action> actions(script.actions);
    const std::size_t prepared = sim::PrepareThePhone(actions);

    auto& scheduler = host::Scheduler::Instance();
    static wchar_t commandLine[] = L"";
    auto mainThread = scheduler.StartThread("main", [] {
        return static_cast<std::uint32_t>(AppMain(kModuleInstance, nullptr, commandLine, SW_SHOW));
    });
    if (!mainThread) {
        std::fprintf(stderr, "quorvix: cannot start the program's main thread\n");
        return 1;
    }

    int exitCode = 0;
    const sim::PlayResult played = sim::PlayScript(actions.subspan(prepared), *mainThread);
    if (played.failedAtLine != 0) {
        std::fprintf(stderr, "quorvix: %s:%d: %s\n",
                     *options.script == "-" ? "<stdin>" : options.script->c_str(),
                     played.failedAtLine, played.error.c_str());
        exitCode = kExitUsage;
    } else if (played.stoppedAtLine != 0) {
        std::fprintf(stderr, "quorvix: the program ended before line %d of the script\n",
                     played.stoppedAtLine);
    }
    if (!played.quit && played.failedAtLine == 0) {
        if (!options.script) {
            scheduler.RunUntilEnded(*mainThread);
        }
        if (scheduler.HasEnded(*mainThread)) {
            exitCode = static_cast<int>(mainThread->ExitCode());
        }
    }

    std::fflush(log);
    if (trace != nullptr) {
        std::fclose(trace);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Threads still running end with the process, as on the phone when it is switched off.
    _exit(exitCode);
}
