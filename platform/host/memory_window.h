// Memory that drivers hand out or take by a 32-bit address: camera frame buffers and overlay
// surface memory. The phone is a 32-bit machine, so its records carry addresses in 4 bytes; the
// host keeps all such memory in one window below 4 GiB, reserved once for the process.
//
// Blocks are whole pages and come zeroed. Allocation happens when a surface or a buffer pool is
// set up, never per frame. Under AddressSanitizer the window outside live blocks is poisoned, so
// a program touching surface memory after its release is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace host {

class MemoryWindow {
public:
    static constexpr std::size_t kPageSize = 4096;
    // Room for the overlays' flip chains and the camera's pool many times over; untouched pages
    // cost nothing, since the reservation asks for no swap.
    static constexpr std::size_t kWindowBytes = std::size_t{128} << 20;

    static MemoryWindow& Instance();

    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;

    // Null when the window could not be reserved or has no run of pages that large.
    void* Allocate(std::size_t bytes);
    // Takes a block that Allocate gave; anything else (null included) is ignored.
    void Free(void* block);

    // Whether [address, address + bytes) lies inside one live block.
    bool ContainsLive(std::uint32_t address, std::size_t bytes) const;

    bool IsReserved() const { return base_ != nullptr; }
    std::uint32_t BaseAddress() const;
    std::size_t TotalBytes() const { return base_ != nullptr ? kWindowBytes : 0; }
    std::size_t FreeBytes() const;
    std::size_t LiveBlocks() const;

    // The 4-byte form of a pointer into the window, and back.
    static std::uint32_t AddressOf(const void* pointer);
    static std::uint8_t* PointerTo(std::uint32_t address);

private:
    MemoryWindow();
    ~MemoryWindow() = delete; // lives as long as the process

    std::uint8_t* base_ = nullptr;
    mutable std::mutex lock_;
    std::map<std::size_t, std::size_t> free_; // offset -> bytes, neighbours always merged
    std::map<std::size_t, std::size_t> live_; // offset -> bytes
};

} // namespace host
