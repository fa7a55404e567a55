// The bench's protocol analyser: one ordered text stream of every driver request, escape,
// open, close and debug line, one record a line, each beginning with the clock in ms.
//
// Records go to the trace file, if one is set, and are kept for Text() and Lines() unless
// keeping is turned off (the simulator keeps them only when it reads them back). What is kept
// holds its newest bytes in memory and the rest in a temporary file (SpooledText), so a long
// run's memory stays flat either way. When neither wants the records, Enabled() is false and
// callers skip formatting them.
//
// The file receives whole lines only, so that `tail -f` never shows half a record; a write that
// a full disk cuts short is cut back to its last whole record. On the real
// clock every record is written as it is made. On the simulated clock, where a minute of phone
// time passes in a fraction of a second, records collect in a bounded buffer that is written
// when it fills and whenever Flush() is called (the script player does after each script line).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/spooled_text.h"

namespace host {

class Trace {
public:
    // The most the simulated clock's buffer holds before it is written.
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    static Trace& Instance();

    // Forgets the records kept so far; the file sink stays.
    void Clear();
    // Also writes every record to `file` (not owned; null stops that, after writing what the
    // buffer holds).
    void SetFile(std::FILE* file);
    // Whether records are kept for Text() and Lines(); on until turned off. Off forgets them.
    void SetKeep(bool keep);
    // Whether a record goes anywhere. Lock-free.
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Appends "<now> <body>\n".
    void Record(std::string_view body);
    // Writes what the buffer holds to the file. False when this or any earlier write to the
    // current file failed (a full disk, /dev/full); records after a failure are dropped.
    bool Flush();
    bool WriteFailed() const;
    // The errno of the failed write, 0 when none failed.
    int WriteError() const;

    std::string Text() const;
    // The bytes written so far, and the text from byte `offset` on (empty past the end): what
    // the bench's expectations read while the run goes on.
    std::size_t Size() const;
    std::string TextFrom(std::size_t offset, std::size_t most = std::string::npos) const;
    // The end of what is kept: its bytes and line ends.
    TextPosition End() const;
    // The bytes of what is kept that are held in memory, and in the temporary file.
    std::size_t KeptMemoryBytes() const;
    std::size_t KeptFileBytes() const;
    std::vector<std::string> Lines() const;

    // Readers of what is kept, as SpooledText has them: once there are any, only what the
    // lowest of them may still read is kept.
    int AddReader(std::size_t offset);
    void MoveReader(int reader, std::size_t offset);
    void RemoveReader(int reader);

    // Hands each record kept from now on, without its line end, to `follower` until it returns
    // false, and keeps of them only the record it returned false for and those after it. It
    // runs under the trace's lock: it may not call the trace or anything that records.
    void Follow(std::function<bool(std::string_view)> follower);
    // Stops following; what is kept from then on is kept as without a follower.
    void StopFollowing();
    // Where the follower returned false: that record's place; nothing while it follows.
    std::optional<TextPosition> FollowerStopped() const;

    // Hands every record from now on, without its line end, to `observer` (empty: to nobody),
    // whether or not it is kept or written: the bench panel's tail of the trace. While there is
    // one, records are made (Enabled()). It runs under the trace's lock, on the recording
    // thread: it may not call the trace or anything that records, nor wait on anything.
    void SetObserver(std::function<void(std::string_view)> observer);

private:
    Trace();
    void UpdateEnabled();
    void WriteBuffered();

    mutable std::mutex lock_;
    SpooledText kept_;
    std::string buffer_;
    std::FILE* file_ = nullptr;
    bool keep_ = true;
    bool failed_ = false;
    int error_ = 0;
    std::atomic<bool> enabled_{true};
    std::function<bool(std::string_view)> follower_;
    int followerReader_ = -1;
    std::optional<TextPosition> followerStopped_;
    std::string followed_; // the record handed to the follower
    std::function<void(std::string_view)> observer_;
};

// Whether the trace wants records: test it before formatting one.
inline bool Tracing() {
    return Trace::Instance().Enabled();
}

// Lower-case byte pairs in memory order without separators; "-" for no bytes.
std::string HexBytes(std::span<const std::uint8_t> bytes);
std::string HexBytes(const void* data, std::size_t size);

// The text between double quotes, C-escaped.
std::string Quoted(std::string_view utf8);

} // namespace host
