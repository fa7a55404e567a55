// A session written down as a script (--record-script): every action of the user and the bench,
// in the desktop window, the console or a script, as the script line that does it again, with a
// `wait` between two actions for the time that passed between the end of the one and the start
// of the next on the run's clock, in milliseconds rounded to 10 (on the real clock real
// milliseconds; in the window on the simulated clock, which follows real time there, the same).
// The file then replays the session on either clock.
//
// Whoever acts hands the recorder a script line (Record); what has no script line is kept as a
// comment (Note), never dropped. Every line is written and flushed as it comes, so that what was
// recorded survives however the run ends; a write that fails stops the recording with one line
// on stderr, and the phone runs on.
//
// Recording is safe from any thread: the desktop window's gestures are told on the program's
// window thread, the console's lines on the simulator's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class SessionRecorder {
public:
    // The run's clock, in milliseconds.
    using Clock = std::function<std::uint64_t()>;

    // The recording into `path`, made afresh or, after a restart, appended to; empty, with
    // `error` saying why, when the file cannot be written.
    static std::unique_ptr<SessionRecorder> Open(const std::string& path, bool append, Clock clock,
                                                 std::string& error);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // An action starts now: the lines pending (below), the wait since the last action ended,
    // then `line`. The action counts as ended at once unless Ended is told later.
    void Record(std::string_view line);
    // What has no script line: a comment line ("# ..."), written as an action is.
    void Note(std::string_view what);
    // The action recorded last has ended now: the time it took (an `expect within` waiting, a
    // wait the console's line took) is its own, and the next wait counts from here.
    void Ended();
    // Lines for what is still going on (menus open, a field being typed into): written before
    // the next action that is recorded, or when the session ends, at the time they were given;
    // a later call replaces them, an empty one drops them.
    void Pending(std::vector<std::string> lines);
    // The session ends: the lines pending, then the wait up to now.
    void Close();

    const std::string& Path() const { return path_; }
    // The error of the write that was lost (errno), or 0.
    int WriteError() const;

    // A time rounded to the recording's 10 ms.
    static std::uint64_t Rounded(std::uint64_t ms) { return (ms + 5) / 10 * 10; }

private:
    SessionRecorder(std::string path, std::FILE* file, Clock clock);
    // Under the lock: the wait from the last action's end to `at`, and `lines`.
    void WriteAt(std::uint64_t at, const std::vector<std::string>& lines);
    void WriteLine(const std::string& line);
    void FlushPending();

    const std::string path_;
    const Clock clock_;
    mutable std::mutex lock_;
    std::FILE* file_;
    std::uint64_t lastEnd_ = 0; // rounded
    std::vector<std::string> pending_;
    std::uint64_t pendingAt_ = 0;
    int writeError_ = 0;
    bool closed_ = false;
};

} // namespace sim
