// Text that grows only at its end and is read back from any byte offset while it grows: the
// trace and the log as the bench's expectations read them during a run.
//
// Its newest bytes are held in memory up to kMemoryBytes; older ones go to an unnamed temporary
// file, gone with the process, so that a run that keeps its trace for hours keeps it in flat
// memory. Where no temporary file can be made or written, the text stays in memory whole.
// Not locked: its owner serialises the calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// A place in a spooled text: its byte offset and the line ends before it.
struct TextPosition {
    std::size_t bytes = 0;
    std::size_t lineEnds = 0;
};

class SpooledText {
public:
    // The most the memory holds before it goes to the file.
    static constexpr std::size_t kMemoryBytes = 64 * 1024;

    SpooledText() = default;
    ~SpooledText();
    SpooledText(const SpooledText&) = delete;
    SpooledText& operator=(const SpooledText&) = delete;

    void Append(std::string_view text);
    // Empties the text and gives back its memory and its file.
    void Clear();

    std::size_t Size() const { return end_.bytes; }
    // The end: the bytes and the line ends appended so far.
    TextPosition End() const { return end_; }
    // Up to `most` bytes from `offset` on; empty from the end on.
    std::string Read(std::size_t offset, std::size_t most = std::string::npos) const;
    // The bytes the text holds in memory now.
    std::size_t MemoryBytes() const { return memory_.capacity(); }

private:
    void Spill();

    std::string memory_;      // the bytes from spilled_ to the end
    std::size_t spilled_ = 0; // the bytes in the file, from offset 0
    TextPosition end_;
    int file_ = -1;         // made with the first spill
    bool inMemory_ = false; // the file could not be made or written: everything stays here
};

} // namespace host
