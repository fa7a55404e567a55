/*
 * Reserves one address range below 4 GiB and hands out page-sized pieces of it. Two maps keyed by
 * offset, free_ and live_, split the window between them: Allocate moves a range from the first to
 * the second, and Free moves it back and joins it with free neighbours. lock_ guards both maps,
 * while base_ is set once in the constructor and read without it. In AddressSanitizer builds
 * poisoning follows each move.
 */
#include "platform/host/memory_window.h"

#include <sys/mman.h>

#include <array>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVIX_ASAN 1
#endif
#endif

#if defined(QUORVIX_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace host {

namespace {

#ifndef MAP_FIXED_NOREPLACE
// For system headers that lack the flag; Reserve copes with a kernel that ignores it.
constexpr int kFixedNoReplace = 0x100000;
#else
constexpr int kFixedNoReplace = MAP_FIXED_NOREPLACE;
#endif

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// Low enough for AddressSanitizer's and ThreadSanitizer's application ranges, above where the
// program and its heap usually sit.
constexpr std::array<std::uintptr_t, 6> kHints = {0x40000000, 0x50000000, 0x60000000,
                                                  0x30000000, 0x20000000, 0x10000000};

void Poison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) {
#if defined(QUORVIX_ASAN)
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

void Unpoison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) {
#if defined(QUORVIX_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

// The end may touch the limit: a 128 MiB window at 0xF8000000 ends exactly at 4 GiB and fits.
bool FitsBelow4GiB(const void* at) {
    return reinterpret_cast<std::uintptr_t>(at) + MemoryWindow::kWindowBytes <= k4GiB;
}

// Tries the fixed hints in order, then lets the kernel pick a low address where MAP_32BIT exists.
// A mapping in the wrong place is unmapped before going on. On null, every later Allocate returns
// null.
std::uint8_t* Reserve() {
    constexpr int kProtection = PROT_READ | PROT_WRITE;
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    for (std::uintptr_t hint : kHints) {
        void* at = mmap(reinterpret_cast<void*>(hint), MemoryWindow::kWindowBytes, kProtection,
                        kFlags | kFixedNoReplace, -1, 0);
        if (at == MAP_FAILED) {
            continue;
        }
        // A kernel that does not know the no-replace flag takes the address as a mere hint.
        if (reinterpret_cast<std::uintptr_t>(at) != hint || !FitsBelow4GiB(at)) {
            munmap(at, MemoryWindow::kWindowBytes);
            continue;
        }
        return static_cast<std::uint8_t*>(at);
    }
#ifdef MAP_32BIT
    void* at = mmap(nullptr, MemoryWindow::kWindowBytes, kProtection, kFlags | MAP_32BIT, -1, 0);
    if (at != MAP_FAILED) {
        if (FitsBelow4GiB(at)) {
            return static_cast<std::uint8_t*>(at);
        }
        munmap(at, MemoryWindow::kWindowBytes);
    }
#endif
    return nullptr;
}

// 5000 bytes become 8192. Allocate has already limited `bytes` to the window size, so the addition
// cannot overflow.
std::size_t RoundUpToPages(std::size_t bytes) {
    return (bytes + MemoryWindow::kPageSize - 1) / MemoryWindow::kPageSize *
           MemoryWindow::kPageSize;
}

} // namespace

MemoryWindow& MemoryWindow::Instance() {
    // Never deleted, so blocks stay usable while other static objects are destroyed at exit.
    static MemoryWindow* instance = new MemoryWindow();
    return *instance;
}

MemoryWindow::MemoryWindow() : base_(Reserve()) {
    if (base_ != nullptr) {
        free_.emplace(0, kWindowBytes);
        Poison(base_, kWindowBytes);
    }
}

void* MemoryWindow::Allocate(std::size_t bytes) {
    if (base_ == nullptr || bytes == 0 || bytes > kWindowBytes) {
        return nullptr;
    }
    const std::size_t size = RoundUpToPages(bytes);
    std::lock_guard guard(lock_);
    // First fit, from the lowest offset. On a fresh window a request for 5000 bytes takes offset 0
    // with 8192 bytes and leaves one free run starting at 8192.
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < size) {
            continue;
        }
        const std::size_t offset = it->first;
        const std::size_t rest = it->second - size;
        // Erasing invalidates `it`, which is why offset and rest are read first.
        free_.erase(it);
        if (rest != 0) {
            free_.emplace(offset + size, rest);
        }
        live_.emplace(offset, size);
        Unpoison(base_ + offset, size);
        return base_ + offset;
    }
    return nullptr;
}

void MemoryWindow::Free(void* block) {
    if (base_ == nullptr || block == nullptr) {
        return;
    }
    auto* at = static_cast<std::uint8_t*>(block);
    if (at < base_ || at >= base_ + kWindowBytes) {
        return;
    }
    std::lock_guard guard(lock_);
    // Only the exact start of a live block is found; a pointer into its middle is ignored.
    auto it = live_.find(static_cast<std::size_t>(at - base_));
    if (it == live_.end()) {
        return;
    }
    std::size_t offset = it->first;
    std::size_t size = it->second;
    live_.erase(it);
    // Give the pages back, so the next block comes zeroed and the process does not keep
    // frames it no longer uses.
    madvise(base_ + offset, size, MADV_DONTNEED);
    Poison(base_ + offset, size);
    // Finds the first free run after the block. With free runs 0..4096 and 8192..12288, freeing
    // 4096..8192 first absorbs the later run and then the earlier one, leaving a single run of
    // 12288 bytes at 0.
    auto next = free_.lower_bound(offset);
    if (next != free_.end() && next->first == offset + size) {
        size += next->second;
        // The erase returns the following run, so `next` stays valid for finding the previous one
        // below.
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            size += previous->second;
            free_.erase(previous);
        }
    }
    free_.emplace(offset, size);
}

bool MemoryWindow::ContainsLive(std::uint32_t address, std::size_t bytes) const {
    if (base_ == nullptr) {
        return false;
    }
    const std::uint64_t base = BaseAddress();
    if (address < base || address - base >= kWindowBytes) {
        return false;
    }
    const std::size_t offset = static_cast<std::size_t>(address - base);
    std::lock_guard guard(lock_);
    auto it = live_.upper_bound(offset);
    if (it == live_.begin()) {
        return false;
    }
    --it;
    return offset >= it->first && bytes <= it->first + it->second - offset;
}

std::uint32_t MemoryWindow::BaseAddress() const {
    return AddressOf(base_);
}

std::size_t MemoryWindow::FreeBytes() const {
    std::lock_guard guard(lock_);
    // The sum may be spread over several runs, so a request smaller than it can still fail.
    std::size_t total = 0;
    for (const auto& [offset, size] : free_) {
        total += size;
    }
    return total;
}

std::size_t MemoryWindow::LiveBlocks() const {
    std::lock_guard guard(lock_);
    return live_.size();
}

// Dropping the upper half loses nothing for window pointers, as Reserve accepts only ranges below
// 4 GiB. A null base gives 0.
std::uint32_t MemoryWindow::AddressOf(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint8_t* MemoryWindow::PointerTo(std::uint32_t address) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

} // namespace host
