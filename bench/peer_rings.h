// Byte rings a user would pick instead of the AudioRing, as references for its benchmark: each
// keeps the same number of bytes, takes a block whole or not at all, and copies once per
// contiguous run, as the AudioRing does.
// - MutexRing: the textbook ring, one std::mutex around every operation.
// - TwoAtomicRing: the lock-free single-producer, single-consumer ring: a write position the
//   writer publishes and a read position the reader publishes, each an atomic counter of bytes.
// - BoostRing: boost::lockfree::spsc_queue of bytes, sized at run time.
#pragma once

#include <atomic>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

namespace peer {

// Copies n bytes between the storage at `position` and `outside`, in one run or two when the end
// of the storage comes first.
inline void CopyIn(std::vector<char>& storage, std::size_t position, const char* outside,
                   std::size_t n) {
    const std::size_t first = std::min(n, storage.size() - position);
    std::memcpy(storage.data() + position, outside, first);
    if (first < n) {
        std::memcpy(storage.data(), outside + first, n - first);
    }
}

inline void CopyOut(const std::vector<char>& storage, std::size_t position, char* outside,
                    std::size_t n) {
    const std::size_t first = std::min(n, storage.size() - position);
    std::memcpy(outside, storage.data() + position, first);
    if (first < n) {
        std::memcpy(outside + first, storage.data(), n - first);
    }
}

// The position n bytes (at most `size`) after `position`, wrapped with one subtraction: none of
// the rings divides per operation, as none that is written for speed would.
inline std::size_t Advance(std::size_t position, std::size_t n, std::size_t size) {
    const std::size_t next = position + n;
    return next >= size ? next - size : next;
}

class MutexRing {
public:
    explicit MutexRing(std::size_t size) : storage_(size), free_(size) {}
    bool Write(const void* source, std::size_t n) {
        std::lock_guard guard(lock_);
        if (free_ < n) {
            return false;
        }
        CopyIn(storage_, write_, static_cast<const char*>(source), n);
        write_ = Advance(write_, n, storage_.size());
        free_ -= n;
        return true;
    }
    bool Read(void* destination, std::size_t n) {
        std::lock_guard guard(lock_);
        if (storage_.size() - free_ < n) {
            return false;
        }
        CopyOut(storage_, read_, static_cast<char*>(destination), n);
        read_ = Advance(read_, n, storage_.size());
        free_ += n;
        return true;
    }
    std::size_t Used() {
        std::lock_guard guard(lock_);
        return storage_.size() - free_;
    }

private:
    std::mutex lock_;
    std::vector<char> storage_;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    std::size_t free_;
};

// The counters run over twice the size (bytes written and read, modulo 2 x size): their
// distance is what is used, each less the size when past it a position, so that a full ring and
// an empty one differ without a wasted byte and without a division. Each side owns one counter
// and only reads the other's, so neither needs a read-modify-write.
class TwoAtomicRing {
public:
    explicit TwoAtomicRing(std::size_t size) : storage_(size) {}
    bool Write(const void* source, std::size_t n) {
        const std::size_t written = written_.load(std::memory_order_relaxed);
        const std::size_t read = read_.load(std::memory_order_acquire);
        if (storage_.size() - Distance(read, written) < n) {
            return false;
        }
        CopyIn(storage_, Position(written), static_cast<const char*>(source), n);
        written_.store(Advance(written, n, 2 * storage_.size()), std::memory_order_release);
        return true;
    }
    bool Read(void* destination, std::size_t n) {
        const std::size_t read = read_.load(std::memory_order_relaxed);
        const std::size_t written = written_.load(std::memory_order_acquire);
        if (Distance(read, written) < n) {
            return false;
        }
        CopyOut(storage_, Position(read), static_cast<char*>(destination), n);
        read_.store(Advance(read, n, 2 * storage_.size()), std::memory_order_release);
        return true;
    }
    std::size_t Used() const {
        return Distance(read_.load(std::memory_order_acquire),
                        written_.load(std::memory_order_acquire));
    }

private:
    std::size_t Position(std::size_t counter) const {
        return counter >= storage_.size() ? counter - storage_.size() : counter;
    }
    std::size_t Distance(std::size_t from, std::size_t to) const {
        return to >= from ? to - from : to + 2 * storage_.size() - from;
    }

    std::vector<char> storage_;
    // On lines of their own, so that the writer's and the reader's stores do not share one.
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

class BoostRing {
public:
    explicit BoostRing(std::size_t size) : queue_(size) {}
    // spsc_queue pushes as much as fits; a whole block or nothing is asked of it first.
    bool Write(const void* source, std::size_t n) {
        if (queue_.write_available() < n) {
            return false;
        }
        return queue_.push(static_cast<const char*>(source), n) == n;
    }
    bool Read(void* destination, std::size_t n) {
        if (queue_.read_available() < n) {
            return false;
        }
        return queue_.pop(static_cast<char*>(destination), n) == n;
    }
    std::size_t Used() const { return queue_.read_available(); }

private:
    boost::lockfree::spsc_queue<char> queue_;
};

} // namespace peer
