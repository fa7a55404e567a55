#include "simulator/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/host/hal.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/user/module_resources.h"
#include "resources/embedded_resources.h"
#include "simulator/console.h"
#include "simulator/exit_code.h"
#include "simulator/interrupt_key.h"
#include "simulator/process_end.h"
#include "simulator/real_devices.h"
#include "simulator/restart.h"
#include "simulator/run_files.h"

namespace sim {

namespace {

std::FILE* OpenOutput(const std::string& name, bool append) {
    std::FILE* file = std::fopen(name.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "quorvix: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
    }
    return file;
}

// A file that the run writes when it ends: that it can be is known at the start (a folder, a
// missing one or an empty name is refused; a FIFO nobody reads is not waited on). An existing
// file stays as it is until then.
bool CanWriteLater(const std::string& path, const char* what) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) {
        std::fprintf(stderr, "quorvix: cannot write the %s %s: %s\n", what, path.c_str(),
                     std::strerror(errno));
        return false;
    }
    ::close(file);
    return true;
}

} // namespace

Run& Run::Instance() {
    static Run* run = new Run();
    return *run;
}

// ---- Reading the command line and the script -------------------------------------------------

std::optional<int> Run::Prepare(int argc, char** argv) {
    if (auto failed = ReadCommandLine(argc, argv)) {
        return failed;
    }
    return SetUpPhone();
}

std::optional<int> Run::ReadCommandLine(int argc, char** argv) {
    std::string error;
    if (!ParseOptions(argc, argv, options_, error)) {
        std::fprintf(stderr, "quorvix: %s\n%s", error.c_str(), Usage());
        return kExitUsage;
    }
    if (options_.help) {
        std::fputs(Help(), stdout);
        return kExitPassed;
    }
    // An output that is another file of the run would overwrite it: nothing is written then,
    // not even a report.
    if (auto clash = ClashingFiles(options_)) {
        std::fprintf(stderr, "quorvix: %s\n", clash->c_str());
        return kExitUsage;
    }
    scriptName_ = options_.scriptName.value_or(
        options_.script && *options_.script == "-" ? "<stdin>" : options_.script.value_or(""));
    report_ = std::make_unique<RunReport>(options_, scriptName_);
    if (!options_.script) {
        return std::nullopt;
    }
    const auto none = [] { return std::unique_ptr<LineReader>(); };
    if (const auto failure = ReadScript(*options_.script, scriptText_)) {
        const std::string why = "cannot read script " + *options_.script + ": " + *failure;
        std::fprintf(stderr, "quorvix: %s\n", why.c_str());
        report_->ScriptError(0, why);
        return report_->Conclude(kExitUsage, none);
    }
    if (options_.restartScript) {
        ::close(*options_.restartScript); // read: the copy is gone with it
    }
    // The whole script is checked before anything runs.
    if (const auto bad = CheckScript(scriptText_, scriptName_, options_.resumeAfter, summary_)) {
        std::fprintf(stderr, "quorvix: %s\n", bad->c_str());
        report_->ScriptError(0, *bad);
        return report_->Conclude(kExitUsage, none);
    }
    // So are the references of its pictures, unless they are being made anew.
    if (const auto unusable =
            options_.renewReferences ? std::nullopt : UnusableReference(summary_)) {
        std::fprintf(stderr, "quorvix: %s:%d: %s\n", scriptName_.c_str(), unusable->first,
                     unusable->second.c_str());
        report_->ScriptError(unusable->first, unusable->second);
        return report_->Conclude(kExitUsage, none);
    }
    return std::nullopt;
}

// ---- Setting up the phone --------------------------------------------------------------------

// The screen, when the run shows it in a window or takes pictures of it.
std::optional<int> Run::SetUpScreen() {
    // The console may be asked for a snapshot at any time.
    const bool takesSnapshots = options_.snapshotOnExit || options_.console || summary_.snapshots ||
                                summary_.pictures || options_.recordScreen || options_.recordScript;
    // With a display and no --headless the phone's screen opens on the desktop.
    wantsWindow_ = !options_.headless && DisplayNamed();
    if (!takesSnapshots && !wantsWindow_) {
        return std::nullopt;
    }
    std::string error;
    screen_ = host::ScreenOutput::Create(error);
    if (!screen_) {
        std::fprintf(stderr, "quorvix: %s\n", error.c_str());
        return kExitCannotStart;
    }
    return std::nullopt;
}

std::optional<int> Run::SetUpOutputs() {
    // A host limit on the size of files shows as a failed write, reported, not as the end of
    // the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // The golden trace is opened now and read when the run ends, from what it holds now: only a
    // regular file is taken, and a FIFO is refused without being opened.
    if (options_.compareWith) {
        std::string error;
        if (!report_->OpenGolden(error)) {
            std::fprintf(stderr, "quorvix: cannot read the golden trace %s: %s\n",
                         options_.compareWith->c_str(), error.c_str());
            return kExitUsage;
        }
    }
    if ((options_.junitFile && !CanWriteLater(*options_.junitFile, "report")) ||
        (options_.snapshotOnExit && !CanWriteLater(*options_.snapshotOnExit, "snapshot"))) {
        return kExitUsage;
    }
    if (options_.logFile &&
        (log_ = OpenOutput(*options_.logFile, options_.appendOutputs)) == nullptr) {
        return kExitUsage;
    }
    if (options_.traceFile &&
        (trace_ = OpenOutput(*options_.traceFile, options_.appendOutputs)) == nullptr) {
        return kExitUsage;
    }
    return std::nullopt;
}

// The power-off key switches the phone off: the run ends there, as the phone does. A reboot
// starts the program again from a fresh process.
void Run::SetUpPowerHandlers() {
    host::SetPowerOffHandler([] {
        Run& run = Instance();
        host::Trace::Instance().Record("power off");
        run.SayWhyItEnds("switched off");
        run.End(kExitPassed, "the phone was switched off");
    });
    host::SetRebootHandler([] {
        Run& run = Instance();
        host::Trace::Instance().Record("restart");
        run.SayWhyItEnds("restarting");
        // The hand-over: a trace that has lost a write is not carried on by the next process.
        RestartSimulator(run.options_, run.scriptText_, run.scriptName_, PlayingLine(), [] {
            Instance().FinishScreenRecording(); // the new process records no screen
            if (!Instance().FlushOutputs()) {
                EndProcess(kExitOutputLost);
            }
        });
    });
}

// The platform with its drivers, the module's resources and the outputs, and the bench's
// settings at the top of the script; the program is not started yet.
std::optional<int> Run::SetUpPhone() {
    if (auto failed = SetUpScreen()) {
        return failed;
    }
    if (auto failed = SetUpOutputs()) {
        return failed;
    }
    const host::ClockMode mode = options_.clock.value_or(
        options_.script ? host::ClockMode::Simulated : host::ClockMode::Real);
    host::ResetPlatform(mode, host::IdlePolicy::ReturnToController);
    if (auto failed = StartRecordings(mode)) {
        return failed;
    }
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
    const bool console = options_.console;
    const bool expectsTrace = console || summary_.expectsTrace;
    const bool expectsLog = console || summary_.expectsLog;
    host::Trace::Instance().SetKeep(expectsTrace || options_.compareWith.has_value());
    host::DebugLog::Instance().SetKeep(expectsLog);
    report_->Expectations().LooksAt(expectsTrace, expectsLog);
    report_->Expectations().SeesTheScreen(
        [this]() -> const host::RgbImage* { return screen_ ? &screen_->Compose() : nullptr; },
        options_.renewReferences);
    report_->StartComparing();
    if (!options_.script || wantsWindow_) {
        status_.Follow();
    }
    host::DebugLog::Instance().SetFile(log_);
    host::Trace::Instance().SetFile(trace_);
    std::string error;
    if (!ConnectRealDevices(options_, mode, error)) {
        std::fprintf(stderr, "quorvix: %s\n", error.c_str());
        return kExitUsage;
    }
    SetUpPowerHandlers();
    report_->ExpectLines(summary_.expects);
    return std::nullopt;
}

// ---- Running the program ---------------------------------------------------------------------

void Run::SayWhyItEnds(const std::string& why) {
    if (Interactive()) {
        ReleaseTerminal(); // below the console's prompt, and the terminal as it was
        std::fprintf(stderr, "quorvix: %s\n", why.c_str());
    }
}

// Shows what the phone is doing when that changed: in the window's title, or on stderr in an
// interactive headless run (a script's run keeps its stderr for its own messages).
void Run::ShowStatus() {
    if (!status_.Update()) {
        return;
    }
    const std::string summary = status_.Summary();
    if (desktop_) {
        desktop_->ShowStatus(summary);
    } else if (!options_.script) {
        // At a console on a terminal, above the prompt and the line being typed.
        PrintOnConsole(stderr, "quorvix: " + (summary.empty() ? "idle" : summary) + "\n");
    }
}

PlayHooks Run::Hooks() {
    PlayHooks hooks;
    hooks.verdict = &report_->Expectations();
    if (desktop_) {
        DesktopWindow& desktop = *desktop_;
        hooks.wait = [&desktop](std::uint64_t ms) { return desktop.Wait(ms); };
        hooks.afterLine = [&desktop, this] {
            ShowStatus();
            desktop.Present();
        };
        hooks.stopRequested = [&desktop] { return desktop.CloseRequested(); };
    }
    if (screen_) {
        host::ScreenOutput& screen = *screen_;
        hooks.snapshot = [&screen](const std::string& path) -> std::optional<std::string> {
            std::string failure;
            if (!screen.WriteSnapshotInWorkingFolder(path, failure)) {
                return failure;
            }
            return std::nullopt;
        };
    }
    AddRecordingHooks(hooks);
    return hooks;
}

int Run::Go(ProgramEntry entry) {
    // The `set` and `fault` lines at the top prepare the phone before it is switched on.
    batches_ = std::make_unique<PlayedActions>(scriptText_, scriptName_, summary_);
    std::vector<Action> first = batches_->Next();
    std::size_t prepared = PrepareThePhone(first);
    RecordPrepared(std::span<const Action>(first).first(prepared));
    while (!first.empty() && prepared == first.size()) {
        first = batches_->Next();
        prepared = PrepareThePhone(first);
        RecordPrepared(std::span<const Action>(first).first(prepared));
    }

    auto& scheduler = host::Scheduler::Instance();
    auto mainThread = scheduler.StartThread("main", entry);
    if (!mainThread) {
        std::fprintf(stderr, "quorvix: cannot start the program's main thread\n");
        return kExitCannotStart;
    }
    if (wantsWindow_) {
        std::string why;
        desktop_ = DesktopWindow::Open(*screen_, options_.scale, options_.skin, why);
        if (!desktop_) {
            std::fprintf(stderr, "quorvix: no desktop window (%s); running headless\n",
                         why.c_str());
        }
    }
    WatchTheWindow();
    const PlayHooks hooks = Hooks();
    if (desktop_) {
        desktop_->PlayLinesWith(hooks, &status_); // the skin's keys and the panel's lines
    }
    PlayResult played =
        PlayScript(std::span<const Action>(first).subspan(prepared), *mainThread, hooks);
    int exitCode = PlayTheScript(*mainThread, hooks, played);
    using Outcome = PlayResult::Outcome;
    if (played.outcome == Outcome::Ended || played.outcome == Outcome::ProgramEnded) {
        exitCode =
            options_.console ? TakeConsoleLines(*mainThread, hooks) : RunOnItsOwn(*mainThread);
    } else if (played.outcome == Outcome::Quit) {
        // Before the console: the script's own `quit`, or the window closed while it played.
        SayWhyItEnds(hooks.stopRequested && hooks.stopRequested()
                         ? std::string("switched off by the window")
                         : "quit at " + scriptName_ + ":" + std::to_string(played.line));
    }
    // The window stays until the process ends: its libraries' teardown (D-Bus, the GL driver)
    // leaves blocks behind that the leak check at the end would otherwise report as ours.
    return exitCode;
}

// Plays the script's batches on from `played`, the first batch's playing, until the script
// ends or a line ends it, and says how it ended.
int Run::PlayTheScript(const host::ThreadObject& mainThread, const PlayHooks& hooks,
                       PlayResult& played) {
    while (played.outcome == PlayResult::Outcome::Ended) {
        const std::vector<Action> batch = batches_->Next();
        if (batch.empty()) {
            break;
        }
        played = PlayScript(batch, mainThread, hooks);
    }
    switch (played.outcome) {
    case PlayResult::Outcome::LineFailed:
        std::fprintf(stderr, "quorvix: %s:%d: %s\n", scriptName_.c_str(), played.line,
                     played.message.c_str());
        report_->ScriptError(played.line, played.message);
        return kExitUsage;
    case PlayResult::Outcome::ExpectFailed:
        std::fprintf(stderr, "quorvix: %s:%d: %s\n", scriptName_.c_str(), played.line,
                     played.message.c_str());
        break;
    case PlayResult::Outcome::ProgramEnded:
        std::fprintf(stderr, "quorvix: the program ended before line %d of the script\n",
                     played.line);
        report_->EndedEarly(played.line - 1, "the program ended");
        break;
    case PlayResult::Outcome::Ended:
    case PlayResult::Outcome::Quit:
    case PlayResult::Outcome::CutShort: // a script's waits are not cut short but by the window
        break;
    }
    return kExitPassed;
}

// After the script, if there was one, the lines typed; their end is the run's end.
int Run::TakeConsoleLines(const host::ThreadObject& mainThread, const PlayHooks& hooks) {
    const ConsoleOutcome outcome = RunConsole(
        mainThread, hooks, desktop_.get(),
        [this] {
            ShowStatus();
            TakeFrame();
        },
        options_.consoleStrict);
    switch (outcome.end) {
    case ConsoleEnd::Quit:
        SayWhyItEnds("quit");
        break;
    case ConsoleEnd::EndOfInput:
        SayWhyItEnds("end of input");
        break;
    case ConsoleEnd::WindowClosed:
        SayWhyItEnds("switched off by the window");
        break;
    case ConsoleEnd::Interrupted:
        SayWhyItEnds("quit with Ctrl+C twice");
        break;
    case ConsoleEnd::BadLine:
        report_->ConsoleError(outcome.line, outcome.mistake);
        SayWhyItEnds("a bad line ends the run (--console-strict)");
        return kExitUsage;
    case ConsoleEnd::ProgramEnded:
        if (host::Scheduler::Instance().HasEnded(mainThread)) {
            return ProgramEnded(mainThread);
        }
        break;
    }
    return kExitPassed;
}

// The program's main thread has ended: its exit code is the run's.
int Run::ProgramEnded(const host::ThreadObject& mainThread) {
    const int exitCode = static_cast<int>(mainThread.ExitCode());
    SayWhyItEnds("the program ended: exit code " + std::to_string(exitCode));
    return exitCode;
}

// Without a console the phone runs on its own after the script: in the window until it is
// closed (which switches the phone off, as `quit` does), headless until the program ends.
int Run::RunOnItsOwn(const host::ThreadObject& mainThread) {
    auto& scheduler = host::Scheduler::Instance();
    // Without a script, in the window or headless on the real clock, the phone runs until the
    // program ends, the window is closed or Ctrl+C is pressed.
    const bool untilInterrupted =
        !options_.script && (desktop_ || scheduler.Mode() == host::ClockMode::Real);
    if (untilInterrupted) {
        CatchInterrupts();
    }
    const bool closed = desktop_ && !options_.script && desktop_->RunUntilEnded(mainThread, [this] {
        ShowStatus();
        return InterruptCount() == 0;
    });
    if (!desktop_ && !options_.script && scheduler.Mode() == host::ClockMode::Real) {
        // Headless on the real clock the phone runs on its own, with nothing to show for it but
        // its status on stderr: the run says so, and how it ends.
        std::fputs("quorvix: headless on the real clock, the phone runs until the program ends or "
                   "Ctrl+C (--console to type lines)\n",
                   stderr);
        constexpr std::uint64_t kStatusStepMs = 100;
        while (!scheduler.HasEnded(mainThread) && InterruptCount() == 0) {
            // lets the time pass on the real clock
            scheduler.AdvanceBy(screenRecording_ ? kFrameStepMs : kStatusStepMs);
            ShowStatus();
            TakeFrame();
        }
    } else if (!desktop_ && !options_.script) {
        StopFrameAlarms(); // they would keep the simulated clock going for ever
        scheduler.RunUntilEnded(mainThread);
    }
    if (untilInterrupted && InterruptCount() > 0 && !scheduler.HasEnded(mainThread)) {
        SayWhyItEnds("interrupted with Ctrl+C");
    } else if (closed) {
        SayWhyItEnds("switched off by the window");
    } else if (scheduler.HasEnded(mainThread)) {
        return ProgramEnded(mainThread);
    } else if (!options_.script) {
        // Headless on the simulated clock with nothing due: only a wait would move it on.
        SayWhyItEnds("the phone waits for nothing more on the simulated clock");
    }
    return kExitPassed;
}

// ---- Ending the run --------------------------------------------------------------------------

// Writes out what the log and the trace hold buffered. Each of the two files that lost a write
// says so in one line on stderr; false when one did. The files stay open: the program's threads
// may still be writing.
bool Run::FlushOutputs() {
    host::Trace& trace = host::Trace::Instance();
    trace.Flush();
    bool whole = true;
    const struct {
        const char* what;
        const std::optional<std::string>& name;
        int error;
    } outputs[] = {
        {"log", options_.logFile, host::DebugLog::Instance().WriteError()},
        {"trace", options_.traceFile, trace.WriteError()},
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

// The screen at the end of the run, for --snapshot-on-exit; false when it could not be written.
bool Run::WriteExitSnapshot() {
    if (!options_.snapshotOnExit || !screen_) {
        return true;
    }
    std::string error;
    if (!screen_->WriteSnapshot(*options_.snapshotOnExit, error)) {
        std::fprintf(stderr, "quorvix: cannot write the snapshot %s: %s\n",
                     options_.snapshotOnExit->c_str(), error.c_str());
        return false;
    }
    return true;
}

void Run::End(int exitCode, const std::optional<std::string>& endedEarly) {
    // On one of the program's threads (its power-off key): the process ends on the controller,
    // its main thread, as every other end does, so that no thread is left at its exit.
    constexpr std::chrono::milliseconds kControllerPatience{1000};
    if (host::Scheduler::Current() != nullptr) {
        host::Scheduler::Instance().HandEndToController(
            [this, exitCode, endedEarly] { End(exitCode, endedEarly); }, kControllerPatience);
    }
    if (!WriteExitSnapshot()) {
        exitCode = kExitCannotStart;
    }
    if (!FinishRecordings() && exitCode == kExitPassed) {
        exitCode = kExitOutputLost;
    }
    if (!FlushOutputs() && exitCode == kExitPassed) {
        exitCode = kExitOutputLost;
    }
    if (endedEarly) {
        report_->EndedEarly(PlayingLine(), *endedEarly);
    }
    exitCode = report_->Conclude(exitCode, [this] {
        if (trace_ != nullptr) {
            std::fflush(trace_);
        }
        return RunTrace(options_);
    });
    std::fflush(stdout);
    std::fflush(stderr);
    EndProcess(exitCode);
}

} // namespace sim
