#include "platform/host/spooled_text.h"

#include <fcntl.h>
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
// nothing new: from then on the memory holds everything after what the file holds whole.
void SpooledText::Spill() {
    if (file_ < 0) {
        file_ = MakeUnnamedFile();
    }
    if (file_ < 0 || !WriteAll(file_, memory_, spilled_)) {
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
    end_ = {};
    inMemory_ = false;
}

std::string SpooledText::Read(std::size_t offset, std::size_t most) const {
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
                                        static_cast<off_t>(offset + done));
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
