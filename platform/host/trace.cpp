/*
 * Sends each record to as many as three places: an observer, the kept text with its follower, and
 * a buffer that WriteBuffered() passes on to the file. One mutex, lock_, covers the state of all
 * three; the enabled flag is atomic as well, so that callers can test it without the lock. The
 * first failed write sets failed_, and file output then stays off until SetFile() names a file
 * again.
 */
#include "platform/host/trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/text/wide_format.h"

namespace host {

// The instance is never deleted, so code that runs during program exit can still record. No
// destructor writes the buffer either: what it holds at exit reaches the file only through an
// earlier Flush().
Trace& Trace::Instance() {
    static Trace* instance = new Trace();
    return *instance;
}

Trace::Trace() {
    buffer_.reserve(kBufferBytes);
}

// Repeats the steps of StopFollowing() instead of calling it, since lock_ is not recursive.
// Records waiting in buffer_ are untouched and still go to the file.
void Trace::Clear() {
    std::lock_guard guard(lock_);
    kept_.Clear();
    follower_ = nullptr;
    followerStopped_.reset();
    if (followerReader_ >= 0) {
        kept_.RemoveReader(followerReader_);
        followerReader_ = -1;
    }
}

void Trace::SetFile(std::FILE* file) {
    std::lock_guard guard(lock_);
    // Must come before file_ changes, so that waiting records go to the file they were made for.
    // The old file must therefore still be open here.
    WriteBuffered();
    file_ = file;
    failed_ = false;
    error_ = 0;
    UpdateEnabled();
}

void Trace::SetKeep(bool keep) {
    std::lock_guard guard(lock_);
    keep_ = keep;
    if (!keep) {
        kept_.Clear();
    }
    UpdateEnabled();
}

// Call with lock_ held after any change to keep_, file_ or observer_. Relaxed order is enough
// because the flag guards no other data: Record() looks at the sinks again under the lock.
void Trace::UpdateEnabled() {
    enabled_.store(keep_ || file_ != nullptr || observer_ != nullptr, std::memory_order_relaxed);
}

void Trace::SetObserver(std::function<void(std::string_view)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
    UpdateEnabled();
}

void Trace::Record(std::string_view body) {
    if (!Enabled()) {
        return;
    }
    // The largest 64-bit clock value has 20 digits; with the space and the terminating null that
    // makes 22 bytes.
    char clock[24];
    const int clockLength = std::snprintf(
        clock, sizeof clock, "%llu ", static_cast<unsigned long long>(Scheduler::Instance().Now()));
    const std::string_view stamp(clock, static_cast<std::size_t>(clockLength));
    std::lock_guard guard(lock_);
    if (observer_) {
        std::string observed(stamp);
        observed += body;
        observer_(observed);
    }
    if (keep_) {
        // Taken before the record is appended, so that a follower's refusal can point at the
        // record's first byte. With 500 bytes kept and a 7-byte record, acceptance moves the
        // reader to 507 and refusal leaves it at 500.
        const TextPosition start = kept_.End();
        kept_.Append(stamp);
        kept_.Append(body);
        kept_.Append("\n");
        if (follower_) {
            followed_.assign(stamp);
            followed_ += body;
            if (follower_(followed_)) {
                kept_.MoveReader(followerReader_, kept_.End().bytes);
            } else {
                follower_ = nullptr;
                followerStopped_ = start;
                kept_.MoveReader(followerReader_, start.bytes);
            }
        }
    }
    if (file_ == nullptr || failed_) {
        return;
    }
    const std::size_t size = stamp.size() + body.size() + 1;
    // Makes room first, so the buffer stays within its limit: 65,500 bytes held and a record of
    // 100 would pass 65,536. A record longer than the whole buffer is still appended in one piece
    // and written by the test below.
    if (buffer_.size() + size > kBufferBytes) {
        WriteBuffered();
    }
    buffer_ += stamp;
    buffer_ += body;
    buffer_ += '\n';
    if (Scheduler::Instance().Mode() == ClockMode::Real || buffer_.size() >= kBufferBytes) {
        WriteBuffered();
    }
}

bool Trace::Flush() {
    std::lock_guard guard(lock_);
    WriteBuffered();
    return !failed_;
}

bool Trace::WriteFailed() const {
    std::lock_guard guard(lock_);
    return failed_;
}

int Trace::WriteError() const {
    std::lock_guard guard(lock_);
    return error_;
}

namespace {

// Where the next write to `descriptor` lands, for a regular file; -1 for a file that cannot be
// cut back (a pipe, a terminal, a device such as /dev/full).
off_t CuttableOffset(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    // lseek's own failure value is -1 too, so a failure here also means "cannot be cut back".
    return ::lseek(descriptor, 0, SEEK_CUR);
}

} // namespace

// Under the lock: the buffer's whole lines to the file, in one write() where the file takes it
// (stdio would split a large write at its block size, mid-line). Whatever the stream itself
// buffered goes first. A write that the file takes only in part before it fails (a full disk)
// is cut back to the last whole record it took, so that the file never ends mid-record.
void Trace::WriteBuffered() {
    if (buffer_.empty()) {
        return;
    }
    if (file_ != nullptr && !failed_) {
        failed_ = std::fflush(file_) != 0;
        if (failed_) {
            // Keeps error_ from being 0 while failed_ is set.
            error_ = errno != 0 ? errno : EIO;
        }
        const int descriptor = fileno(file_);
        const off_t start = failed_ ? -1 : CuttableOffset(descriptor);
        std::size_t done = 0;
        while (!failed_ && done < buffer_.size()) {
            const ssize_t wrote = ::write(descriptor, buffer_.data() + done, buffer_.size() - done);
            if (wrote > 0) {
                done += static_cast<std::size_t>(wrote);
            } else if (wrote < 0 && errno == EINTR) {
                continue;
            } else {
                failed_ = true;
                // A write of 0 bytes sets no errno, so a code is supplied; ending here also keeps
                // the loop from spinning without progress.
                error_ = wrote < 0 ? errno : ENOSPC;
            }
        }
        if (failed_ && done > 0 && start >= 0 && buffer_[done - 1] != '\n') {
            // For "1 ab\n2 cd\n" with 7 bytes taken, the last line end is at index 4, so the file
            // is cut to start + 5. The seek after the cut is needed because ftruncate leaves the
            // file offset where it was, and a later write would leave a gap of zeros.
            const std::size_t last = buffer_.rfind('\n', done - 1);
            const off_t whole =
                start + static_cast<off_t>(last == std::string::npos ? 0 : last + 1);
            // Nothing more can be done if the cut fails too; the failure is reported either way.
            if (::ftruncate(descriptor, whole) == 0) {
                ::lseek(descriptor, whole, SEEK_SET);
            }
        }
    }
    // Cleared after a failure as well, which drops those records but keeps the buffer bounded.
    buffer_.clear();
}

std::string Trace::Text() const {
    std::lock_guard guard(lock_);
    return kept_.Read(0);
}

std::size_t Trace::Size() const {
    std::lock_guard guard(lock_);
    return kept_.Size();
}

std::string Trace::TextFrom(std::size_t offset, std::size_t most) const {
    std::lock_guard guard(lock_);
    return kept_.Read(offset, most);
}

TextPosition Trace::End() const {
    std::lock_guard guard(lock_);
    return kept_.End();
}

std::size_t Trace::KeptMemoryBytes() const {
    std::lock_guard guard(lock_);
    return kept_.MemoryBytes();
}

std::size_t Trace::KeptFileBytes() const {
    std::lock_guard guard(lock_);
    return kept_.FileBytes();
}

int Trace::AddReader(std::size_t offset) {
    std::lock_guard guard(lock_);
    return kept_.AddReader(offset);
}

void Trace::MoveReader(int reader, std::size_t offset) {
    std::lock_guard guard(lock_);
    kept_.MoveReader(reader, offset);
}

void Trace::RemoveReader(int reader) {
    std::lock_guard guard(lock_);
    kept_.RemoveReader(reader);
}

void Trace::Follow(std::function<bool(std::string_view)> follower) {
    std::lock_guard guard(lock_);
    if (followerReader_ < 0) {
        // Starts at the end, so earlier records are not handed over. A later Follow() reuses this
        // reader, which stays where it was until the next kept record moves it.
        followerReader_ = kept_.AddReader(kept_.End().bytes);
    }
    follower_ = std::move(follower);
    followerStopped_.reset();
}

void Trace::StopFollowing() {
    std::lock_guard guard(lock_);
    follower_ = nullptr;
    followerStopped_.reset();
    if (followerReader_ >= 0) {
        kept_.RemoveReader(followerReader_);
        followerReader_ = -1;
    }
}

std::optional<TextPosition> Trace::FollowerStopped() const {
    std::lock_guard guard(lock_);
    return followerStopped_;
}

std::vector<std::string> Trace::Lines() const {
    std::vector<std::string> lines;
    const std::string text = Text();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // Relies on the kept text ending in a line end, which Record() adds to each record under
        // the same lock. A body with line ends inside gives several entries.
        start = end + 1;
    }
    return lines;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return "-";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string HexBytes(const void* data, std::size_t size) {
    if (data == nullptr) {
        return "-";
    }
    return HexBytes(std::span(static_cast<const std::uint8_t*>(data), size));
}

std::string Quoted(std::string_view utf8) {
    return '"' + CEscape(utf8) + '"';
}

} // namespace host
