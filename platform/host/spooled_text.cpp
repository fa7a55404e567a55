#include "platform/host/spooled_text.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// An unnamed file in $TMPDIR (or /tmp), readable by this user only. Where the filesystem cannot
// make one without a name, a fresh name is made exclusively and removed at once.
int MakeUnnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string directory = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int file = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) {
        return file;
    }
    std::string name = directory + "/quorvix-kept-XXXXXX";
    file = ::mkostemp(name.data(), O_CLOEXEC);
    if (file >= 0) {
        ::unlink(name.c_str());
    }
    return file;
}

// Writes all of `bytes` at `offset`; false when the file takes less.
bool WriteAll(int file, std::string_view bytes, std::size_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(file, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

SpooledText::~SpooledText() {
    if (file_ >= 0) {
        ::close(file_);
    }
}

void SpooledText::Append(std::string_view text) {
    memory_ += text;
    end_.bytes += text.size();
    end_.lineEnds += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (memory_.size() >= kMemoryBytes && !inMemory_) {
        Spill();
    }
}

// The memory's bytes to the end of the file. A file that cannot be made or fails a write keeps
// nothing new: from then on the memory holds everything after what the file holds whole, until
// the readers let go of all the file holds.
void SpooledText::Spill() {
    if (file_ < 0) {
        file_ = MakeUnnamedFile();
    }
    if (file_ < 0 || !WriteAll(file_, memory_, spilled_ - fileStart_)) {
        inMemory_ = true;
        return;
    }
    spilled_ += memory_.size();
    memory_.clear();
}

void SpooledText::Clear() {
    std::string().swap(memory_);
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    spilled_ = 0;
    fileStart_ = 0;
    punched_ = 0;
    kept_ = 0;
    end_ = {};
    inMemory_ = false;
    for (Reader& reader : readers_) {
        reader.offset = 0;
    }
}

std::size_t SpooledText::FileBytes() const {
    struct stat info {};
    if (file_ < 0 || ::fstat(file_, &info) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(info.st_blocks) * 512;
}

int SpooledText::AddReader(std::size_t offset) {
    const int id = nextReader_++;
    readers_.push_back({id, std::max(offset, kept_)});
    return id;
}

void SpooledText::MoveReader(int reader, std::size_t offset) {
    for (Reader& each : readers_) {
        if (each.id == reader) {
            each.offset = std::max(each.offset, std::min(offset, end_.bytes));
        }
    }
    Forget();
}

void SpooledText::RemoveReader(int reader) {
    std::erase_if(readers_, [reader](const Reader& each) { return each.id == reader; });
    Forget();
}

// Gives back what no reader needs any more: the memory's bytes before the lowest reader, the
// whole file once it holds nothing after it, else the file's blocks before it.
void SpooledText::Forget() {
    if (readers_.empty()) {
        return;
    }
    std::size_t lowest = end_.bytes;
    for (const Reader& reader : readers_) {
        lowest = std::min(lowest, reader.offset);
    }
    // In steps, so that a reader moving on with every record costs next to nothing.
    constexpr std::size_t kForgetStep = 64 * 1024;
    if (lowest < kept_ + kForgetStep) {
        return;
    }
    kept_ = lowest;
    if (kept_ >= spilled_) {
        memory_.erase(0, kept_ - spilled_);
        if (memory_.capacity() > 2 * memory_.size() + kMemoryBytes) {
            memory_.shrink_to_fit();
        }
        if (file_ >= 0 && spilled_ > fileStart_) {
            // Emptied, the file may take the memory again (a full disk may have room now).
            inMemory_ = ::ftruncate(file_, 0) != 0;
        }
        spilled_ = fileStart_ = punched_ = kept_;
        return;
    }
    // The file's whole blocks below the lowest reader; a filesystem that cannot punch holes
    // keeps them until the file is emptied.
    constexpr std::size_t kPunchUnit = 64 * 1024;
    const std::size_t below = (kept_ - fileStart_) / kPunchUnit * kPunchUnit;
    if (file_ >= 0 && below > punched_ - fileStart_) {
        const off_t from = static_cast<off_t>(punched_ - fileStart_);
        if (::fallocate(file_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from,
                        static_cast<off_t>(below) - from) == 0) {
            punched_ = fileStart_ + below;
        }
    }
}

std::string SpooledText::Read(std::size_t offset, std::size_t most) const {
    offset = std::max(offset, kept_);
    if (offset >= end_.bytes) {
        return std::string();
    }
    const std::size_t length = std::min(most, end_.bytes - offset);
    std::string text;
    if (offset < spilled_) {
        text.resize(std::min(length, spilled_ - offset));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::pread(file_, text.data() + done, text.size() - done,
                                        static_cast<off_t>(offset - fileStart_ + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                // The file lost what it was given: the reader sees the text end there.
                text.resize(done);
                return text;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    if (text.size() < length) {
        const std::size_t inMemory = offset + text.size() - spilled_;
        text.append(memory_, inMemory, length - text.size());
    }
    return text;
}

} // namespace host
