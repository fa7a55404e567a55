// The bench's protocol analyser: one ordered text stream of every driver request, escape,
// open, close and debug line, one record a line, each beginning with the clock in ms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Trace {
public:
    static Trace& Instance();

    // Forgets the records kept so far; the file sink stays.
    void Clear();
    // Also writes every record to `file` (not owned; null stops that). A new file starts with no
    // write error.
    void SetFile(std::FILE* file);
    // Writes out what the file sink holds buffered; false when it has lost a write.
    bool Flush();
    // The errno of the file sink's first failed write, 0 while none has failed. After a failure
    // nothing more is written there, so the file holds a whole prefix of the trace.
    int WriteError() const;
    // Appends "<now> <body>\n".
    void Record(std::string_view body);

    std::string Text() const;
    std::vector<std::string> Lines() const;

private:
    Trace() = default;
    mutable std::mutex lock_;
    std::string text_;
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
};

// Lower-case byte pairs in memory order without separators; "-" for no bytes.
std::string HexBytes(std::span<const std::uint8_t> bytes);
std::string HexBytes(const void* data, std::size_t size);

// The text between double quotes, C-escaped.
std::string Quoted(std::string_view utf8);

} // namespace host
