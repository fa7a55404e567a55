// The phone's debug output: the concatenation of every line's exact text, in UTF-8.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/host/spooled_text.h"

// The phone's wsprintf writes at most this many characters, the terminator included.
inline constexpr int WSPRINTF_MAX_CHARS = 1024;

namespace host {

class DebugLog {
public:
    static DebugLog& Instance();

    void Clear();
    // Also writes every line to `file` (not owned; null stops that), each line as it comes.
    void SetFile(std::FILE* file);
    // Whether lines are kept for Text(); on until turned off (the simulator keeps them only when
    // it reads them back). Off forgets them. What is kept holds its newest bytes in memory and
    // the rest in a temporary file, so that a long run's memory stays flat.
    void SetKeep(bool keep);
    // Whether a write to the current file failed (a full disk, /dev/full).
    bool WriteFailed() const;
    // The errno of the failed write, 0 when none failed.
    int WriteError() const;
    // Writes one line's text to the log and a "debug" record to the trace.
    void Write(std::string_view utf8);
    std::string Text() const;
    // The text from byte `offset` on (empty past the end): what the bench's expectations read
    // while the run goes on.
    std::string TextFrom(std::size_t offset, std::size_t most = std::string::npos) const;
    // The end of what is kept: its bytes and line ends.
    TextPosition End() const;
    // The bytes of what is kept that are held in memory, and in the temporary file.
    std::size_t KeptMemoryBytes() const;
    std::size_t KeptFileBytes() const;

    // Readers of what is kept, as SpooledText has them: once there are any, only what the
    // lowest of them may still read is kept.
    int AddReader(std::size_t offset);
    void MoveReader(int reader, std::size_t offset);
    void RemoveReader(int reader);

    // Hands the text of every Write from now on to `observer` (empty: to nobody), whether or not
    // it is kept. It runs under the log's lock, on the writing thread: it may not write to the
    // log or the trace, nor wait on anything.
    void SetObserver(std::function<void(std::string_view)> observer);

private:
    DebugLog() = default;
    mutable std::mutex lock_;
    SpooledText kept_;
    std::FILE* file_ = nullptr;
    bool keep_ = true;
    bool failed_ = false;
    int error_ = 0;
    std::function<void(std::string_view)> observer_;
};

} // namespace host
