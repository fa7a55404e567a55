// The simulated phone: starts the platform and its drivers, runs the program's entry on the
// main thread and plays a script of the user's actions and the bench's settings.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/hal.h"

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/screen/screen_output.h"
#include "platform/host/trace.h"
#include "platform/host/user/module_resources.h"
#include "resources/embedded_resources.h"
#include "shell/app_main.h"
#include "simulator/desktop_window.h"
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

std::FILE* OpenOutput(const std::string& name, bool append) {
    std::FILE* file = std::fopen(name.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "quorvix: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
    }
    return file;
}

std::FILE* logOutput = stderr;
std::FILE* traceOutput = nullptr;
// The phone's screen, when the run shows it or takes pictures of it.
std::unique_ptr<host::ScreenOutput> screenOutput;
std::optional<std::string> snapshotOnExit;

// The screen at the end of the run, for --snapshot-on-exit; false when it could not be written.
bool WriteExitSnapshot() {
    if (!snapshotOnExit || !screenOutput) {
        return true;
    }
    std::string error;
    if (!screenOutput->WriteSnapshot(*snapshotOnExit, error)) {
        std::fprintf(stderr, "quorvix: cannot write the snapshot %s: %s\n", snapshotOnExit->c_str(),
                     error.c_str());
        return false;
    }
    return true;
}

void FlushOutputs() {
    std::fflush(logOutput);
    if (traceOutput != nullptr) {
        std::fflush(traceOutput);
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

// The options a restart keeps: everything but the script and the restart's own.
std::vector<std::string> KeptArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--script" || argument == "--restart-script" ||
            argument == "--resume-after" || argument == "--script-name") {
            ++i; // and its value
        } else if (argument != "--append") {
            kept.push_back(argument);
        }
    }
    return kept;
}

// A reboot of the phone: the program starts again from a fresh process, as on the phone, and
// the script goes on after the line that rebooted it. Does not return.
[[noreturn]] void RestartSimulator(const sim::Options& options, const std::string& scriptText,
                                   const std::string& scriptName, int line) {
    std::vector<std::string> arguments = KeptArguments(options.arguments);
    arguments.push_back("--append");
    if (options.script) {
        char path[] = "/tmp/quorvix-restart-XXXXXX";
        const int file = mkstemp(path);
        bool written = file >= 0;
        for (std::size_t done = 0; written && done < scriptText.size();) {
            const ssize_t put = write(file, scriptText.data() + done, scriptText.size() - done);
            written = put > 0;
            done += written ? static_cast<std::size_t>(put) : 0;
        }
        if (file >= 0) {
            close(file);
        }
        if (!written) {
            std::fprintf(stderr, "quorvix: cannot keep the script for the restart: %s\n",
                         std::strerror(errno));
            FlushOutputs();
            _exit(1);
        }
        arguments.insert(arguments.end(), {"--restart-script", path, "--script-name", scriptName,
                                           "--resume-after", std::to_string(line)});
    }
    std::vector<char*> argv;
    static char program[] = "quorvix";
    argv.push_back(program);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    FlushOutputs();
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "quorvix: cannot restart: %s\n", std::strerror(errno));
    _exit(1);
}

// After a reboot: the bench's settings up to the line that rebooted the phone describe its
// hardware, which a reboot leaves as it was; everything else starts afresh after that line.
std::vector<sim::Action> ResumedActions(const std::vector<sim::Action>& actions, int after) {
    std::vector<sim::Action> resumed;
    for (const sim::Action& action : actions) {
        if (action.line <= after && action.verb == sim::Verb::Set) {
            resumed.push_back(action);
        }
    }
    for (const sim::Action& action : actions) {
        if (action.line > after) {
            resumed.push_back(action);
        }
    }
    return resumed;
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
    std::string scriptText;
    const std::string scriptName = options.scriptName.value_or(
        options.script && *options.script == "-" ? "<stdin>" : options.script.value_or(""));
    if (options.script) {
        std::string& text = scriptText;
        if (!ReadScript(*options.script, text)) {
            std::fprintf(stderr, "quorvix: cannot read script %s: %s\n", options.script->c_str(),
                         std::strerror(errno));
            return kExitUsage;
        }
        if (options.restartScript) {
            std::remove(options.restartScript->c_str());
        }
        script = sim::ParseScript(text, scriptName);
        if (!script.error.empty()) {
            std::fprintf(stderr, "quorvix: %s\n", script.error.c_str());
            return kExitUsage;
        }
    }

    const bool takesSnapshots =
        options.snapshotOnExit ||
        std::any_of(script.actions.begin(), script.actions.end(),
                    [](const sim::Action& action) { return action.verb == sim::Verb::Snapshot; });
    // With a display and no --headless the phone's screen opens on the desktop.
    const bool wantsWindow = !options.headless && sim::DisplayNamed();
    if (takesSnapshots || wantsWindow) {
        screenOutput = host::ScreenOutput::Create(error);
        if (!screenOutput) {
            std::fprintf(stderr, "quorvix: %s\n", error.c_str());
            return 1;
        }
        snapshotOnExit = options.snapshotOnExit;
    }

    std::FILE*& log = logOutput;
    if (options.logFile && (log = OpenOutput(*options.logFile, options.appendOutputs)) == nullptr) {
        return kExitUsage;
    }
    std::FILE*& trace = traceOutput;
    if (options.traceFile &&
        (trace = OpenOutput(*options.traceFile, options.appendOutputs)) == nullptr) {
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

    // The power-off key switches the phone off: the run ends there, as the phone does.
    host::SetPowerOffHandler([] {
        host::Trace::Instance().Record("power off");
        const bool written = WriteExitSnapshot();
        FlushOutputs();
        _exit(written ? 0 : 1);
    });
    host::SetRebootHandler([&options, &scriptText, &scriptName] {
        host::Trace::Instance().Record("restart");
        RestartSimulator(options, scriptText, scriptName, sim::PlayingLine());
    });

    const std::vector<sim::Action> resumed =
        options.resumeAfter > 0 ? ResumedActions(script.actions, options.resumeAfter)
                                : script.actions;
    const std::span<const sim::Action> actions(resumed);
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
    std::unique_ptr<sim::DesktopWindow> desktop;
    if (wantsWindow) {
        std::string why;
        desktop = sim::DesktopWindow::Open(*screenOutput, options.scale, why);
        if (!desktop) {
            std::fprintf(stderr, "quorvix: no desktop window (%s); running headless\n",
                         why.c_str());
        }
    }
    sim::PlayHooks hooks;
    if (desktop) {
        hooks.wait = [&desktop](std::uint64_t ms) { desktop->Wait(ms); };
        hooks.afterLine = [&desktop] { desktop->Present(); };
        hooks.stopRequested = [&desktop] { return desktop->CloseRequested(); };
    }
    if (screenOutput) {
        hooks.snapshot = [](const std::string& path) -> std::optional<std::string> {
            std::string failure;
            if (!screenOutput->WriteSnapshot(path, failure)) {
                return failure;
            }
            return std::nullopt;
        };
    }
    const sim::PlayResult played = sim::PlayScript(actions.subspan(prepared), *mainThread, hooks);
    if (played.failedAtLine != 0) {
        std::fprintf(stderr, "quorvix: %s:%d: %s\n", scriptName.c_str(), played.failedAtLine,
                     played.error.c_str());
        exitCode = kExitUsage;
    } else if (played.stoppedAtLine != 0) {
        std::fprintf(stderr, "quorvix: the program ended before line %d of the script\n",
                     played.stoppedAtLine);
    }
    if (!played.quit && played.failedAtLine == 0) {
        // Closing the window switches the phone off, as `quit` does.
        const bool closed = desktop && !options.script && desktop->RunUntilEnded(*mainThread);
        if (!desktop && !options.script) {
            scheduler.RunUntilEnded(*mainThread);
        }
        if (!closed && scheduler.HasEnded(*mainThread)) {
            exitCode = static_cast<int>(mainThread->ExitCode());
        }
    }
    desktop.reset();

    if (!WriteExitSnapshot()) {
        exitCode = 1;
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
