// A file of the phone's folder that a simulated device reads from (the capture source's
// "wavsrc.wav"), opened under the working folder's rules and read at offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace host {

// An open file of the phone's folder, closed with its owner.
class SourceFile {
public:
    SourceFile() = default;
    SourceFile(SourceFile&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), size_(std::exchange(other.size_, 0)) {}
    SourceFile& operator=(SourceFile&& other) noexcept {
        if (this != &other) {
            Close();
            descriptor_ = std::exchange(other.descriptor_, -1);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~SourceFile() { Close(); }
    // Opens `path` in the working folder, a regular file only; false when it cannot.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return descriptor_ >= 0; }
    // `count` bytes from `offset` on; returns how many there were.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) const;
    std::uint64_t Size() const { return size_; }

private:
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace host
