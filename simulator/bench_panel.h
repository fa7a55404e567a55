// The bench panel beside the phone in the desktop window: every setting of every simulated
// device with the driver's value, the services that can be faulted, the log and the trace
// tailing with a filter, the video's frame rate and the audio's levels, the keys of a snapshot,
// a screen recording and a mark, and a console line. Drawn with ImGui in the window's chrome
// (window_chrome.h).
//
// Whatever the panel changes it changes as a script line (window_lines.h): a setting is
// `set DEVICE.NAME VALUE`, a fault `fault SERVICE N`, so the names, ranges and checks are the
// script's, a value refused shows the script's message in place and changes nothing, and the
// trace records each as the line. The mark key is the line `mark`; the snapshot and the screen
// recording are the bench's own, no line of the script (recording_controls.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/faults.h"
#include "platform/host/wave/wave_levels.h"
#include "simulator/phone_status.h"
#include "simulator/recording_controls.h"
#include "simulator/skin.h"
#include "simulator/window_layout.h"

namespace sim {

class BenchPanel {
public:
    // The most records of the trace the panel keeps for its tail.
    static constexpr std::size_t kTraceTail = 500;

    // Starts following the trace and measuring the audio's levels.
    BenchPanel();
    ~BenchPanel();
    BenchPanel(const BenchPanel&) = delete;
    BenchPanel& operator=(const BenchPanel&) = delete;

    // What the panel asks of the window in a frame, done after it.
    struct Asks {
        std::vector<std::string> lines; // to play, in order
        bool snapshot = false;
        bool screenRecording = false; // started, or the one going on stopped
    };
    // Draws the panel right of the phone in the current ImGui frame; `status` gives the log and
    // the frame rates (none: not followed), `recordings` the screen recording and the marks
    // (none: their keys are not shown). `nowMs`: real time, for the flashes.
    void Draw(const WindowLayout& layout, const PhoneStatus* status, RecordingControls* recordings,
              std::uint64_t nowMs, Asks& asks);
    // What became of a line the panel asked for: empty when it was played, else why not; and
    // what it read back (`get`, `ids`), shown under the console line.
    void Played(const std::string& line, const std::string& message,
                const std::vector<std::string>& shown = {});
    // What became of the snapshot it asked for.
    void Snapshot(const std::string& message) { said_ = message; }

private:
    void Keys(RecordingControls* recordings, Asks& asks);
    void Console(Asks& asks);
    void Devices(Asks& asks);
    // Takes in the faults fired since the last frame; draws the tab when `shown`.
    void Faults(std::uint64_t nowMs, Asks& asks, bool shown);
    void Meters(const PhoneStatus* status, std::uint64_t nowMs);
    void Filter();
    // Asks for `line` when it reads; otherwise keeps the script's message under `key`.
    void Ask(const std::string& key, const std::string& line, Asks& asks);

    // Typed values and messages, by DEVICE.NAME (and "console", "fault").
    std::map<std::string, std::string> typed_;
    std::map<std::string, std::string> messages_;
    std::map<std::string, std::string> asked_; // the line each key last asked for
    // The line under the keys: what became of the last key or what the console's line read
    // back, and what the recordings said when last looked (a change is news).
    std::string said_;
    std::string recordingSaid_;
    std::string marked_;
    int faultChoice_ = 0;
    bool consoleKeepsKeyboard_ = false;

    // Fired faults: what each service had fired when last looked, and the newest firings.
    std::array<std::uint64_t, static_cast<std::size_t>(host::FaultPoint::kCount)> fired_{};
    struct Firing {
        host::FaultPoint point;
        std::uint64_t atMs; // real time
    };
    std::deque<Firing> firings_;

    // The audio's levels and when each direction's block count last moved (real time).
    std::array<std::uint64_t, 2> blocks_{};
    std::array<std::uint64_t, 2> movedAtMs_{};

    std::string filter_;
    // The trace's newest records, filled on the program's threads under the trace's lock.
    std::mutex traceLock_;
    std::deque<std::string> trace_; // guarded by traceLock_
};

} // namespace sim
