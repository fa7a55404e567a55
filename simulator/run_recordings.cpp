// A run's recordings: the session written down as a script (--record-script), with the desktop
// window's input and the `mark` verb's references, and the screen as a video (--record-screen).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/user/pointer_gestures.h"
#include "simulator/exit_code.h"
#include "simulator/run.h"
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
    if (screenRecording_->Due(scheduler.Now())) {
        screenRecording_->Offer(screen_->Compose(), scheduler.Now());
    }
    if (!screenRecording_->Failed()) {
        frameAlarm_ =
            scheduler.Alarms().Schedule(screenRecording_->NextDue(), [this] { FrameAlarm(); });
    }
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
        !screenRecording_->Due(scheduler.Now())) {
        return;
    }
    screenRecording_->Offer(screen_->Compose(), scheduler.Now());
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
    if (screenRecording_ && host::Scheduler::Instance().Mode() == host::ClockMode::Real) {
        ScreenRecording* recording = screenRecording_.get();
        desktop_->WatchFrames([recording](const host::RgbImage& frame) {
            recording->Offer(frame, host::Scheduler::Instance().Now());
        });
    }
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
    if (options_.console) {
        std::fprintf(stderr, "quorvix: mark %s\n", name.c_str());
    }
    return std::nullopt;
}

void Run::FinishScreenRecording() {
    if (screenRecording_) {
        StopFrameAlarms();
        screenRecording_->Finish(host::Scheduler::Instance().Now());
    }
}

bool Run::FinishRecordings() {
    bool whole = true;
    if (recorder_) {
        recorder_->Close();
        whole = recorder_->WriteError() == 0;
    }
    if (screenRecording_) {
        StopFrameAlarms();
        whole = !screenRecording_->Finish(host::Scheduler::Instance().Now()) && whole;
    }
    return whole;
}

} // namespace sim
