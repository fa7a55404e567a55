/*
 * Opens a regular file beneath the working folder without following links. The path is first
 * reduced to plain names, then each parent directory is opened relative to the one before it, and
 * last the file itself relative to its parent. Kinds are checked by name before an open and, for
 * the file, again on the open descriptor, since the name may have changed hands in between.
 */
#include "platform/host/kernel/working_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace host {

namespace {

// A directory descriptor that closes itself; AT_FDCWD, the folder, is never closed.
class Directory {
public:
    Directory() = default;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() { Reset(-1); }
    int Get() const { return descriptor_ < 0 ? AT_FDCWD : descriptor_; }
    // Takes ownership of `descriptor` and closes the one held before.
    void Reset(int descriptor) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = -1;
};

FolderOpen Failed(int error) {
    FolderOpen result;
    result.error = error;
    return result;
}

// Returns 0 for a regular file, the only kind accepted.
int ErrorForKind(mode_t mode) {
    if (S_ISLNK(mode)) {
        return ELOOP;
    }
    if (S_ISDIR(mode)) {
        return EISDIR;
    }
    return S_ISREG(mode) ? 0 : EACCES;
}

} // namespace

FolderOpen OpenInWorkingFolder(std::string_view path, int flags, mode_t mode) {
    // "." and ".." are resolved on the names alone: with no links allowed that is what the
    // folder's tree says too.
    std::vector<std::string> components;
    // "a//b/../c" becomes a, c. The bound is inclusive so that an empty path still makes one pass;
    // after the last component `start` is size + 1, which ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (components.empty()) {
                // In "a/../../b" the first ".." removes a, and the second finds nothing left to
                // remove.
                return Failed(EXDEV);
            }
            components.pop_back();
            continue;
        }
        components.emplace_back(component);
    }
    if (components.empty()) {
        return Failed(EISDIR); // the folder itself
    }

    Directory directory;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        struct stat info {};
        // Looking first lets a link report ELOOP and a plain file ENOTDIR. The flags of the open
        // below refuse both again if the entry is swapped after this look.
        if (::fstatat(directory.Get(), components[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return Failed(errno);
        }
        if (S_ISLNK(info.st_mode)) {
            return Failed(ELOOP);
        }
        if (!S_ISDIR(info.st_mode)) {
            return Failed(ENOTDIR);
        }
        const int next = ::openat(directory.Get(), components[i].c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return Failed(errno);
        }
        // The old descriptor may be closed only now, because the open above was relative to it.
        directory.Reset(next);
    }

    const char* leaf = components.back().c_str();
    FolderOpen result;
    struct stat before {};
    if (::fstatat(directory.Get(), leaf, &before, AT_SYMLINK_NOFOLLOW) == 0) {
        result.existed = true;
        if (const int error = ErrorForKind(before.st_mode); error != 0) {
            return Failed(error);
        }
    } else if (errno != ENOENT) {
        // A missing file is no error yet: the open creates it if `flags` hold O_CREAT, and
        // otherwise fails with ENOENT itself.
        return Failed(errno);
    }
    // O_NONBLOCK keeps a FIFO swapped in since the check from blocking the open; O_NOFOLLOW
    // keeps a link from being followed, a dangling one from creating its target.
    const int descriptor = ::openat(directory.Get(), leaf,
                                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (descriptor < 0) {
        return Failed(errno);
    }
    // This describes the file really opened, whatever its name refers to by now.
    struct stat info {};
    int error = ::fstat(descriptor, &info) == 0 ? ErrorForKind(info.st_mode) : errno;
    if (error == 0) {
        // O_NONBLOCK was wanted for the open alone; callers are promised a blocking descriptor.
        const int status = ::fcntl(descriptor, F_GETFL);
        if (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) {
            error = errno;
        }
    }
    // `error` was saved before the close, which may overwrite errno.
    if (error != 0) {
        ::close(descriptor);
        return Failed(error);
    }
    result.descriptor = descriptor;
    return result;
}

} // namespace host
