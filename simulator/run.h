// One run of the simulated phone, from the command line to its end. A run goes through four
// steps: the command line and the script are read and checked (nothing has run when they are
// wrong), the phone is set up (outputs, platform, module, handlers), the program runs with the
// script played on it, the console's lines or the desktop window, and the run ends (snapshot,
// outputs, verdict, exit code), always through End.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/program_module.h"
#include "platform/host/screen/screen_output.h"
#include "simulator/desktop_window.h"
#include "simulator/options.h"
#include "simulator/phone_status.h"
#include "simulator/recording_controls.h"
#include "simulator/run_report.h"
#include "simulator/screen_recording.h"
#include "simulator/script_file.h"
#include "simulator/script_player.h"
#include "simulator/session_recorder.h"
#include "simulator/window_gestures.h"

namespace sim {

// The module's instance handle: the phone's loader gives the program its load address.
inline HINSTANCE const kModuleInstance = host::kProgramModule;

// The program the phone runs: its entry, called on the program's main thread, which returns
// the program's exit code.
using ProgramEntry = std::uint32_t (*)();

class Run final : public RecordingControls {
public:
    // The one run of this process: the program's threads reach it when the phone is switched
    // off or restarts.
    static Run& Instance();

    // Reads the command line and the script and sets up the phone; nothing of the program runs
    // yet. The exit code to end with when the run cannot go on.
    std::optional<int> Prepare(int argc, char** argv);
    // Starts the program and runs it as the command line asks: the script, then the console's
    // lines, the desktop window, or the phone on its own. The exit code so far.
    int Go(ProgramEntry entry);
    // Ends the run: the snapshot at exit, the outputs written out, the verdict, the leak check,
    // and the process with it. `endedEarly` says why when the phone ended the run before the
    // script did (switched off). Threads still running end with the process, as on the phone
    // when it is switched off.
    [[noreturn]] void End(int exitCode, const std::optional<std::string>& endedEarly = {});

    // The bench panel's recording keys (recording_controls.h), on the window's thread.
    ScreenShown ScreenRecordingShown() override;
    void StartScreenRecording() override;
    void StopScreenRecording() override;
    bool RecordsSession() const override { return recorder_ != nullptr; }
    std::string LastMark() const override { return lastMark_; }

private:
    Run() = default;
    std::optional<int> ReadCommandLine(int argc, char** argv);
    std::optional<int> SetUpScreen();
    std::optional<int> SetUpOutputs();
    std::optional<int> SetUpPhone();
    void SetUpPowerHandlers();
    void ShowStatus();
    // A console, or no script: the run says on stderr what the phone is doing and why it ends.
    bool Interactive() const { return options_.console || !options_.script; }
    // In an interactive run, the one line on stderr that says why the run ends ("quit", "end of
    // input", "switched off by the window"); a script's run keeps stderr for its own messages.
    void SayWhyItEnds(const std::string& why);
    PlayHooks Hooks();
    // The ways to run, after the script's lines.
    int PlayTheScript(const host::ThreadObject& mainThread, const PlayHooks& hooks,
                      PlayResult& played);
    int TakeConsoleLines(const host::ThreadObject& mainThread, const PlayHooks& hooks);
    int RunOnItsOwn(const host::ThreadObject& mainThread);
    int ProgramEnded(const host::ThreadObject& mainThread);
    bool FlushOutputs();
    bool WriteExitSnapshot();
    // The recordings (--record-script, --record-screen).
    std::optional<int> StartRecordings(host::ClockMode mode);
    void WatchTheWindow();
    void RecordAction(const Action& action);
    std::optional<std::string> Mark(const std::string& file);
    void TakeFrame();
    void FrameAlarm();
    void StopFrameAlarms();
    void AddRecordingHooks(PlayHooks& hooks);
    void RecordPrepared(std::span<const Action> prepared);
    // The real clock's step while the screen is recorded headless: a frame's time.
    static constexpr std::uint64_t kFrameStepMs = 1000 / ScreenRecording::kFramesPerSecond;
    void FinishScreenRecording();
    // The screen recording's time: the run's clock since the recording started.
    std::uint64_t ScreenTime() const;
    // Finishes the recording going on and lets it go; what went wrong, if anything.
    std::optional<std::string> EndScreenRecording();
    // False when a recording lost a write (said on stderr).
    bool FinishRecordings();

    Options options_;
    std::string scriptText_;
    std::string scriptName_; // in messages
    ScriptSummary summary_;
    bool wantsWindow_ = false;

    std::FILE* log_ = stderr;
    std::FILE* trace_ = nullptr;
    // The phone's screen, when the run shows it or takes pictures of it.
    std::unique_ptr<host::ScreenOutput> screen_;
    std::unique_ptr<DesktopWindow> desktop_;
    // What the phone is doing, for the window's title or, headless, stderr.
    PhoneStatus status_;
    // The verdict: the script's expectations and --compare.
    std::unique_ptr<RunReport> report_;
    // The script's actions, read a batch at a time as they are played.
    std::unique_ptr<PlayedActions> batches_;
    // The session written down as a script, the window's input turned into its lines, and the
    // screen recorded as a video.
    std::unique_ptr<SessionRecorder> recorder_;
    std::unique_ptr<WindowGestures> gestures_;
    bool recordedLine_ = false; // the line being played was recorded
    // The recording is started and let go on the window's thread (the panel's key), which
    // alone takes its frames; the lock keeps it from a run's end on a program thread.
    std::mutex screenLock_;
    std::unique_ptr<ScreenRecording> screenRecording_; // changed under screenLock_
    std::optional<std::uint64_t> frameAlarm_;
    // When the recording going on started on the run's clock: 0 for --record-screen's, the
    // time of the key for one the panel started.
    std::uint64_t screenOriginMs_ = 0; // changed under screenLock_
    bool screenLost_ = false;          // a recording let go lost a write; guarded by screenLock_
    std::string screenSaid_;           // what became of the panel's last start or stop
    std::string lastMark_;             // the newest mark's reference picture
};

} // namespace sim
