// A run's recordings: the session written down as a script (--record-script), with the desktop
// window's input and the `mark` verb's references, and the screen as a video (--record-screen,
// or the bench panel's key).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/user/pointer_gestures.h"
#include "simulator/console.h"
#include "simulator/exit_code.h"
#include "simulator/run.h"
#include "simulator/run_files.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

// The name `mark` gives a reference of its own: FOLDER/mark-NNN.png, the first number free (a
// name taken by anything, a link too, is passed over).
std::string FreeMarkName(const std::string& folder) {
    std::error_code error;
    for (int number = 1;; ++number) {
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "mark-%03d.png", number);
        const std::string name = folder + "/" + leaf;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
            return name;
        }
    }
}

// The name the panel's key gives a screen recording: screen-NNN.mp4 in the working folder, the
// first number free: a name taken by anything (a link too) is passed over, and so is one that
// another output of the run names (one still to be written, such as --junit's).
std::string FreeScreenName(const Options& options) {
    std::error_code error;
    for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "screen-%03d.mp4", number);
        if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
            continue;
        }
        Options with = options;
        with.recordScreen = name;
        if (!ClashingFiles(with)) {
            return name;
        }
    }
}

// A recording's length as the panel shows it: "1:05.3".
std::string Minutes(std::uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms / 100 % 10));
    return text;
}

// The folder of the marks' references: STEM.references of the recorded script's name, in the
// working folder, where the replay (and a suite, docs/bench.md) looks for it.
std::string MarkFolder(const std::string& recordedScript) {
    std::string stem = std::filesystem::path(recordedScript).filename().string();
    stem.resize(stem.size() - std::string_view(".script").size());
    return stem + ".references";
}

} // namespace

std::optional<int> Run::StartRecordings(host::ClockMode mode) {
    auto& scheduler = host::Scheduler::Instance();
    if (options_.recordScript) {
        std::string error;
        recorder_ = SessionRecorder::Open(
            *options_.recordScript, options_.appendOutputs,
            [&scheduler] { return scheduler.Now(); }, error);
        if (!recorder_) {
            std::fprintf(stderr, "quorvix: cannot write the recorded script %s: %s\n",
                         options_.recordScript->c_str(), error.c_str());
            return kExitUsage;
        }
        gestures_ = std::make_unique<WindowGestures>(*recorder_);
        host::user::ObservePointerGestures(
            [gestures = gestures_.get()](const host::user::PointerGesture& gesture) {
                gestures->Gesture(gesture);
            });
    }
    if (options_.recordScreen && screen_) {
        std::string error;
        const host::RgbImage& picture = screen_->Compose();
        screenRecording_ =
            ScreenRecording::Start(*options_.recordScreen, picture.width, picture.height,
                                   mode == host::ClockMode::Simulated, error);
        if (!screenRecording_) {
            std::fprintf(stderr, "quorvix: cannot record the screen to %s: %s\n",
                         options_.recordScreen->c_str(), error.c_str());
            return kExitUsage;
        }
        if (mode == host::ClockMode::Simulated) {
            FrameAlarm(); // frame 0, and from it the next
        }
    }
    return std::nullopt;
}

// On the simulated clock a frame is taken at each frame's time: an alarm, which the clock fires
// on the simulator's thread, with every platform thread blocked.
void Run::FrameAlarm() {
    auto& scheduler = host::Scheduler::Instance();
    frameAlarm_.reset();
    if (screenRecording_->Due(ScreenTime())) {
        screenRecording_->Offer(screen_->Compose(), ScreenTime());
    }
    if (!screenRecording_->Failed()) {
        frameAlarm_ = scheduler.Alarms().Schedule(screenOriginMs_ + screenRecording_->NextDue(),
                                                  [this] { FrameAlarm(); });
    }
}

std::uint64_t Run::ScreenTime() const {
    return host::Scheduler::Instance().Now() - screenOriginMs_;
}

void Run::StopFrameAlarms() {
    if (frameAlarm_) {
        host::Scheduler::Instance().Alarms().Cancel(*frameAlarm_);
        frameAlarm_.reset();
    }
}

// On the real clock a headless run takes its frames as its loops pass time; the window gives
// each picture it shows (WatchTheWindow).
void Run::TakeFrame() {
    auto& scheduler = host::Scheduler::Instance();
    if (!screenRecording_ || desktop_ || scheduler.Mode() != host::ClockMode::Real ||
        !screenRecording_->Due(ScreenTime())) {
        return;
    }
    screenRecording_->Offer(screen_->Compose(), ScreenTime());
}

void Run::WatchTheWindow() {
    if (!desktop_) {
        return;
    }
    if (gestures_) {
        WindowGestures* gestures = gestures_.get();
        desktop_->WatchKeyboard(
            {[gestures](const host::user::KeyCombo& combo) { gestures->Keys(combo); },
             [gestures] { gestures->Typed(); }});
    }
    // The panel may start a recording at any time: the frames are watched for it.
    if (host::Scheduler::Instance().Mode() == host::ClockMode::Real) {
        desktop_->WatchFrames([this](const host::RgbImage& frame) {
            if (screenRecording_) {
                screenRecording_->Offer(frame, ScreenTime());
            }
        });
    }
    desktop_->RecordWith(this);
}

void Run::AddRecordingHooks(PlayHooks& hooks) {
    if (screenRecording_ && !desktop_ &&
        host::Scheduler::Instance().Mode() == host::ClockMode::Real) {
        // A wait of a headless run on the real clock passes a frame at a time.
        // A wait the hooks had already (one Ctrl+C cuts short) still decides each step.
        hooks.wait = [this, inner = hooks.wait](std::uint64_t ms) {
            auto& scheduler = host::Scheduler::Instance();
            for (std::uint64_t left = ms; left > 0;) {
                const std::uint64_t step = std::min(left, kFrameStepMs);
                bool whole = true;
                if (inner) {
                    whole = inner(step);
                } else {
                    scheduler.AdvanceBy(step);
                }
                left -= step;
                TakeFrame();
                if (!whole) {
                    return false;
                }
            }
            return true;
        };
    }
    if (!recorder_) {
        return;
    }
    hooks.beforeLine = [this](const Action& action) {
        recordedLine_ = false;
        // A wait is the time between two lines, and a mark is written as its `expect screen`.
        if (action.verb != &kWaitVerb && action.verb != &kMarkVerb) {
            RecordAction(action);
            recordedLine_ = true;
        }
    };
    hooks.afterLine = [this, shown = hooks.afterLine] {
        if (std::exchange(recordedLine_, false)) {
            recorder_->Ended();
        }
        if (shown) {
            shown();
        }
    };
    hooks.mark = [this](const std::string& file) { return Mark(file); };
}

void Run::RecordPrepared(std::span<const Action> prepared) {
    if (!recorder_) {
        return;
    }
    for (const Action& action : prepared) {
        // After a restart the settings up to its line were recorded by the process before.
        if (action.line > options_.resumeAfter) {
            RecordAction(action);
        }
    }
}

void Run::RecordAction(const Action& action) {
    if (const auto line = ScriptLineOf(action)) {
        recorder_->Record(*line);
    } else {
        recorder_->Note(action.verb->record(action) + " (no script line can hold it)");
    }
}

std::optional<std::string> Run::Mark(const std::string& file) {
    if (!screen_) {
        return std::string("this run has no screen to take");
    }
    std::string name = file;
    if (name.empty()) {
        const std::string folder = MarkFolder(*options_.recordScript);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return "cannot make the folder " + folder + ": " + std::strerror(errno);
        }
        name = FreeMarkName(folder);
    }
    std::string failure;
    if (!screen_->WriteSnapshotInWorkingFolder(name, failure)) {
        return "cannot write the reference " + name + ": " + failure;
    }
    recorder_->Record("expect screen " + name);
    lastMark_ = name;
    if (options_.console || desktop_) {
        std::fprintf(stderr, "quorvix: mark %s\n", name.c_str());
    }
    return std::nullopt;
}

// The window's thread lets the recording go; a run's end on a program thread (switched off, a
// restart) finishes it meanwhile under the same lock, never one let go.
std::optional<std::string> Run::EndScreenRecording() {
    StopFrameAlarms();
    std::unique_ptr<ScreenRecording> ended;
    {
        std::lock_guard guard(screenLock_);
        ended = std::move(screenRecording_);
    }
    std::optional<std::string> failure = ended->Finish(ScreenTime());
    if (failure) {
        std::lock_guard guard(screenLock_);
        screenLost_ = true;
    }
    return failure;
}

void Run::FinishScreenRecording() {
    std::lock_guard guard(screenLock_);
    if (screenRecording_) {
        StopFrameAlarms();
        screenRecording_->Finish(ScreenTime());
    }
}

// ---- The bench panel's recording keys --------------------------------------------------------

RecordingControls::ScreenShown Run::ScreenRecordingShown() {
    // A recording that stopped on an error (said on stderr) is finished here, so that the key
    // can start another.
    if (screenRecording_ && screenRecording_->Failed()) {
        const std::string path = screenRecording_->Path();
        const auto failure = EndScreenRecording();
        screenSaid_ = path + " stopped: " + failure.value_or("the recording failed");
    }
    ScreenShown shown;
    if (screenRecording_) {
        shown.path = screenRecording_->Path();
        shown.elapsedMs = ScreenTime();
    }
    shown.said = screenSaid_;
    return shown;
}

void Run::StartScreenRecording() {
    if (screenRecording_ || !screen_) {
        return;
    }
    auto& scheduler = host::Scheduler::Instance();
    const std::string name = FreeScreenName(options_);
    const host::RgbImage& picture = screen_->Compose();
    std::string error;
    auto started = ScreenRecording::Start(name, picture.width, picture.height,
                                          scheduler.Mode() == host::ClockMode::Simulated, error);
    if (!started) {
        screenSaid_ = "cannot record the screen to " + name + ": " + error;
        PrintOnConsole(stderr, "quorvix: " + screenSaid_ + "\n");
        return;
    }
    {
        std::lock_guard guard(screenLock_);
        screenRecording_ = std::move(started);
        screenOriginMs_ = scheduler.Now();
    }
    std::error_code unknown;
    const auto path = std::filesystem::absolute(name, unknown);
    screenSaid_ = "recording the screen to " + name;
    PrintOnConsole(stderr,
                   "quorvix: recording the screen to " + (unknown ? name : path.string()) + "\n");
    if (scheduler.Mode() == host::ClockMode::Simulated) {
        FrameAlarm(); // frame 0, and from it the next
    }
}

void Run::StopScreenRecording() {
    if (!screenRecording_) {
        return;
    }
    const std::string path = screenRecording_->Path();
    const std::uint64_t length = ScreenTime();
    if (const auto failure = EndScreenRecording()) {
        screenSaid_ = path + " stopped: " + *failure;
        return;
    }
    screenSaid_ = path + " finished, " + Minutes(length);
    PrintOnConsole(stderr, "quorvix: " + screenSaid_ + "\n");
}

bool Run::FinishRecordings() {
    bool whole = true;
    if (recorder_) {
        recorder_->Close();
        whole = recorder_->WriteError() == 0;
    }
    std::lock_guard guard(screenLock_);
    if (screenRecording_) {
        StopFrameAlarms();
        whole = !screenRecording_->Finish(ScreenTime()) && whole;
    }
    return whole && !screenLost_;
}

} // namespace sim
