/*
 * Keeps a descriptor with the size fstat gave at opening, and reads with pread at explicit
 * offsets, so that no read depends on where an earlier one stopped.
 */
#include "platform/host/wave/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/kernel/working_folder.h"

namespace host {

bool SourceFile::Open(const std::string& path) {
    // Closed first, so that a failed open leaves no file held and a size of 0.
    Close();
    const FolderOpen opened = OpenInWorkingFolder(path, O_RDONLY);
    struct stat info {};
    if (opened.descriptor < 0 || ::fstat(opened.descriptor, &info) != 0) {
        if (opened.descriptor >= 0) {
            ::close(opened.descriptor);
        }
        return false;
    }
    descriptor_ = opened.descriptor;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

void SourceFile::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = -1;
    size_ = 0;
}

std::size_t SourceFile::ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) const {
    std::size_t done = 0;
    // pread may give less than asked, so the rest is asked for again; the end of the file or an
    // error leaves a short count.
    while (descriptor_ >= 0 && done < count) {
        const ssize_t got =
            ::pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace host
