/*
 * Writes script lines to a file, with `wait` lines between them that keep the clock's spacing.
 * Record, Close and the pending lines all reach the file through WriteAt, which measures the gap
 * from lastEnd_, the rounded end of the previous action. The public methods that change this state
 * read the clock first and then take lock_; the private writers take no lock and count on the
 * caller holding it. The first failed write sets writeError_, and from then on WriteLine does
 * nothing.
 */
#include "simulator/session_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

std::unique_ptr<SessionRecorder> SessionRecorder::Open(const std::string& path, bool append,
                                                       Clock clock, std::string& error) {
    // A FIFO nobody reads is not waited on; a folder is refused by the open itself.
    const int descriptor =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(descriptor, append ? "ab" : "wb");
    if (file == nullptr) {
        // The reason is read before close, which may change errno. Once fdopen succeeds the stream
        // owns the descriptor, and fclose in the destructor closes both.
        error = std::strerror(errno);
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<SessionRecorder>(new SessionRecorder(path, file, std::move(clock)));
}

SessionRecorder::SessionRecorder(std::string path, std::FILE* file, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)), file_(file) {}

SessionRecorder::~SessionRecorder() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void SessionRecorder::WriteLine(const std::string& line) {
    if (writeError_ != 0 || file_ == nullptr) {
        return;
    }
    // Each line whole on the disk before the next action: a run that is killed keeps them.
    errno = 0;
    if (std::fputs((line + "\n").c_str(), file_) < 0 || std::fflush(file_) != 0) {
        // A failure that leaves errno at 0 is stored as EIO, since 0 here means that recording
        // goes on.
        writeError_ = errno != 0 ? errno : EIO;
        std::fprintf(stderr,
                     "quorvix: cannot write the recorded script %s: %s; the recording stops\n",
                     path_.c_str(), std::strerror(writeError_));
    }
}

void SessionRecorder::WriteAt(std::uint64_t at, const std::vector<std::string>& lines) {
    const std::uint64_t when = Rounded(at);
    // With lastEnd_ at 1200, a time of 1534 rounds to 1530 and gives "wait 330". A time not past
    // lastEnd_ writes no wait and never moves it back.
    if (when > lastEnd_) {
        WriteLine("wait " + std::to_string(when - lastEnd_));
        lastEnd_ = when;
    }
    for (const std::string& line : lines) {
        WriteLine(line);
    }
}

void SessionRecorder::FlushPending() {
    if (!pending_.empty()) {
        const std::vector<std::string> lines = std::move(pending_);
        // A moved-from vector has no promised contents, so it is emptied explicitly, or the lines
        // could be written twice.
        pending_.clear();
        WriteAt(pendingAt_, lines);
    }
}

void SessionRecorder::Record(std::string_view line) {
    const std::uint64_t now = clock_(); // read before the lock: the clock may take the kernel's
    std::lock_guard guard(lock_);
    if (closed_) {
        return;
    }
    FlushPending();
    WriteAt(now, {std::string(line)});
}

void SessionRecorder::Note(std::string_view what) {
    Record("# " + std::string(what));
}

void SessionRecorder::Ended() {
    const std::uint64_t now = Rounded(clock_());
    std::lock_guard guard(lock_);
    // Only the mark moves, nothing is written: a Record at 1000, Ended at 3000 and a Record at
    // 3500 give "wait 500", not "wait 2500".
    if (!closed_ && now > lastEnd_) {
        lastEnd_ = now;
    }
}

void SessionRecorder::Pending(std::vector<std::string> lines) {
    const std::uint64_t now = clock_();
    std::lock_guard guard(lock_);
    if (closed_) {
        return;
    }
    pending_ = std::move(lines);
    pendingAt_ = now;
}

void SessionRecorder::Close() {
    const std::uint64_t now = clock_();
    std::lock_guard guard(lock_);
    if (closed_) {
        return;
    }
    FlushPending();
    WriteAt(now, {});
    closed_ = true;
}

int SessionRecorder::WriteError() const {
    std::lock_guard guard(lock_);
    return writeError_;
}

} // namespace sim
