// The phone's debug output: the concatenation of every line's exact text, in UTF-8.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace host {

class DebugLog {
public:
    static DebugLog& Instance();

    void Clear();
    // Also writes every line to `file` (not owned; null stops that). A new file starts with no
    // write error.
    void SetFile(std::FILE* file);
    // The errno of the file's first failed write, 0 while none has failed. After a failure
    // nothing more is written there.
    int WriteError() const;
    // Writes one line's text to the log and a "debug" record to the trace.
    void Write(std::string_view utf8);
    std::string Text() const;

private:
    DebugLog() = default;
    mutable std::mutex lock_;
    std::string text_;
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
};

} // namespace host
