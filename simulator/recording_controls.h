// What the bench panel's recording keys ask of the run: a screen recording started and stopped
// from the panel, and the screen marked for the recorded session. The run keeps the recordings
// (run_recordings.cpp); the window asks on its own thread, the one the run's recordings are
// taken on, between two frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class RecordingControls {
public:
    // The screen recording as the panel shows it.
    struct ScreenShown {
        std::optional<std::string> path; // the file being recorded into; none: not recording
        std::uint64_t elapsedMs = 0;     // of the run's clock, since it started
        std::string said;                // what became of the last start or stop, or empty
    };
    virtual ScreenShown ScreenRecordingShown() = 0;
    // Starts recording the screen into the working folder's first free screen-NNN.mp4.
    virtual void StartScreenRecording() = 0;
    // Stops the recording going on; its MP4 is finished.
    virtual void StopScreenRecording() = 0;
    // Whether the session is written down as a script (--record-script): the mark key has a
    // recording to write its `expect screen` into.
    virtual bool RecordsSession() const = 0;
    // The reference picture the newest mark wrote, or empty.
    virtual std::string LastMark() const = 0;

protected:
    ~RecordingControls() = default;
};

} // namespace sim
