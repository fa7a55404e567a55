// The phone's file system is the host's working folder: every file the program or a simulated
// device opens lies beneath it. A path is taken apart component by component; no component may
// be a symbolic link (the phone has none, and one could lead out of the folder), ".." may not
// climb above the folder, and only a regular file opens, so that a FIFO or a device planted
// under a file's name fails at once instead of blocking or streaming without end.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace host {

// What is wrong with a path, as errno values: ELOOP a symbolic link, EISDIR a directory, EACCES
// another kind of file that is not a regular one, EXDEV a ".." leaving the folder.
struct FolderOpen {
    int descriptor = -1; // -1 on failure, with `error` set
    int error = 0;
    bool existed = false; // the file was there before the open
};

// Opens `path` ('/'-separated, relative to the working folder; a leading '/' names the folder
// itself) with open(2)'s `flags` and `mode`. The descriptor is close-on-exec and blocking.
FolderOpen OpenInWorkingFolder(std::string_view path, int flags, mode_t mode = 0644);

} // namespace host
