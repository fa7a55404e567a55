#include "platform/host/kernel/working_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// How often a replacing open removes a name of a file with other links before it gives up: a
// name that is re-linked each time it is removed is being raced for.
constexpr int kReplaceAttempts = 8;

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

// The names of `path` beneath the folder, "." and ".." resolved on the names alone: with no
// links allowed that is what the folder's tree says too. 0, or EXDEV for a ".." above the
// folder, EISDIR for the folder itself.
int SplitPath(std::string_view path, std::vector<std::string>& components) {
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
                return EXDEV;
            }
            components.pop_back();
            continue;
        }
        components.emplace_back(component);
    }
    return components.empty() ? EISDIR : 0;
}

// Opens the folders on the way to the last of `components` into `directory`, none of them a
// link: 0, or the errno for the first that is not a folder (ELOOP a link, ENOTDIR another kind).
int OpenFoldersOnTheWay(const std::vector<std::string>& components, Directory& directory) {
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        struct stat info {};
        if (::fstatat(directory.Get(), components[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno;
        }
        if (S_ISLNK(info.st_mode)) {
            return ELOOP;
        }
        if (!S_ISDIR(info.st_mode)) {
            return ENOTDIR;
        }
        const int next = ::openat(directory.Get(), components[i].c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return errno;
        }
        directory.Reset(next);
    }
    return 0;
}

} // namespace

FolderEntry LookUpInWorkingFolder(std::string_view path) {
    FolderEntry entry;
    std::vector<std::string> components;
    if (const int error = SplitPath(path, components); error != 0) {
        entry.found = error == EXDEV ? Found::AboveTheFolder : Found::Folder;
        return entry;
    }
    Directory directory;
    if (const int error = OpenFoldersOnTheWay(components, directory); error != 0) {
        entry.onTheWay = true;
        entry.error = error;
        entry.found = error == ELOOP                        ? Found::Link
                      : error == ENOENT || error == ENOTDIR ? Found::Nothing
                                                            : Found::Unknown;
        return entry;
    }
    struct stat info {};
    if (::fstatat(directory.Get(), components.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.error = errno;
        entry.found = errno == ENOENT ? Found::Nothing : Found::Unknown;
        return entry;
    }
    entry.found = S_ISLNK(info.st_mode)    ? Found::Link
                  : S_ISDIR(info.st_mode)  ? Found::Folder
                  : !S_ISREG(info.st_mode) ? Found::Special
                  : info.st_nlink > 1      ? Found::LinkedFile
                                           : Found::File;
    entry.size = static_cast<std::uint64_t>(info.st_size);
    return entry;
}

std::string FolderErrorText(int error) {
    switch (error) {
    case ELOOP:
        return "it is, or its path goes through, a symbolic link, and the working folder's files "
               "are never reached through links";
    case EISDIR:
        return "it is a folder";
    case EXDEV:
        return "'..' climbs above the working folder";
    case EMLINK:
        return "it has another link (a hard link), and the working folder's files have one name";
    case ENXIO:
        return "it is not a regular file";
    case EACCES:
        return "it is not a regular file, or access to it is denied";
    default:
        return std::strerror(error);
    }
}

FolderOpen OpenInWorkingFolder(std::string_view path, int flags, Contents contents, mode_t mode) {
    std::vector<std::string> components;
    if (const int error = SplitPath(path, components); error != 0) {
        return Failed(error);
    }
    Directory directory;
    if (const int error = OpenFoldersOnTheWay(components, directory); error != 0) {
        return Failed(error);
    }

    const char* leaf = components.back().c_str();
    const bool replacing = contents == Contents::Replaced || (flags & O_TRUNC) != 0;
    // O_NONBLOCK keeps a FIFO swapped in since the check from blocking the open; O_NOFOLLOW
    // keeps a link from being followed, a dangling one from creating its target. O_TRUNC waits
    // until the descriptor's file is known to have no other name.
    const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    FolderOpen result;
    int descriptor = -1;
    for (int attempt = 0;; ++attempt) {
        struct stat before {};
        bool shared = false; // the name is one of several links of its file
        if (::fstatat(directory.Get(), leaf, &before, AT_SYMLINK_NOFOLLOW) == 0) {
            result.existed = true;
            if (const int error = ErrorForKind(before.st_mode); error != 0) {
                return Failed(error);
            }
            shared = before.st_nlink > 1;
        } else if (errno != ENOENT) {
            return Failed(errno);
        }
        const bool createsOnly = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
        if (shared && !createsOnly && (!replacing || attempt >= kReplaceAttempts)) {
            return Failed(EMLINK);
        }
        if (shared && !createsOnly) {
            // The other names keep the old file; only this folder's entry goes. Whatever is
            // under the name by now (a link swapped in, say) is removed, never followed, and a
            // directory refuses.
            if (::unlinkat(directory.Get(), leaf, 0) != 0 && errno != ENOENT) {
                return Failed(errno);
            }
            descriptor = ::openat(directory.Get(), leaf, openFlags | O_CREAT | O_EXCL, mode);
            if (descriptor < 0 && errno == EEXIST) {
                continue; // somebody put a file there in between: look again
            }
        } else {
            descriptor = ::openat(directory.Get(), leaf, openFlags, mode);
        }
        if (descriptor < 0) {
            return Failed(errno);
        }
        struct stat info {};
        if (::fstat(descriptor, &info) != 0) {
            const int error = errno;
            ::close(descriptor);
            return Failed(error);
        }
        if (const int error = ErrorForKind(info.st_mode); error != 0) {
            ::close(descriptor);
            return Failed(error);
        }
        if (info.st_nlink <= 1) {
            break;
        }
        // A file with another name was swapped in since the check: nothing of it was read or
        // changed. A replacing open looks again and removes the name.
        ::close(descriptor);
        descriptor = -1;
        if (!replacing || attempt + 1 >= kReplaceAttempts) {
            return Failed(EMLINK);
        }
    }
    int error = 0;
    const int status = ::fcntl(descriptor, F_GETFL);
    if (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error == 0 && (flags & O_TRUNC) != 0 && ::ftruncate(descriptor, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(descriptor);
        return Failed(error);
    }
    result.descriptor = descriptor;
    return result;
}

} // namespace host
