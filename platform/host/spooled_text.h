// Text that grows only at its end and is read back from any byte offset while it grows: the
// trace and the log as the bench's expectations read them during a run.
//
// Its newest bytes are held in memory up to kMemoryBytes; older ones go to an unnamed temporary
// file, gone with the process, so that a run that keeps its trace for hours keeps it in flat
// memory. Where no temporary file can be made or written, the text stays in memory.
//
// Readers that read it as it grows may say how far on they are (AddReader, MoveReader): once
// there are readers, the bytes before the lowest of them are no longer kept (the file's blocks
// and the memory are given back), so that the text kept is only what some reader may still
// read. Without readers everything is kept. Offsets stay those of the whole text.
// Not locked: its owner serialises the calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
    // The bytes the temporary file holds on its disk now (its blocks; 0 without one).
    std::size_t FileBytes() const;

    // A reader that needs the text from `offset` on; its id for MoveReader and RemoveReader.
    int AddReader(std::size_t offset);
    // The reader needs the text only from `offset` on now (never back: an offset below its
    // place is taken as its place).
    void MoveReader(int reader, std::size_t offset);
    void RemoveReader(int reader);
    // The first byte still kept: Read from below it reads from there.
    std::size_t Kept() const { return kept_; }

private:
    void Spill();
    void Forget();

    std::string memory_;        // the bytes from spilled_ to the end
    std::size_t spilled_ = 0;   // the bytes below this went to the file, from fileStart_ on
    std::size_t fileStart_ = 0; // the offset of the file's byte 0
    std::size_t punched_ = 0;   // the file's blocks below this offset were given back
    std::size_t kept_ = 0;      // the bytes below this are gone
    TextPosition end_;
    int file_ = -1;         // made with the first spill
    bool inMemory_ = false; // the file could not be made or written: the rest stays here
    struct Reader {
        int id;
        std::size_t offset;
    };
    std::vector<Reader> readers_;
    int nextReader_ = 0;
};

} // namespace host
