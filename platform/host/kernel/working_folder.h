// The phone's file system is the host's working folder: every file the program or a simulated
// device opens lies beneath it. A path is taken apart component by component; no component may
// be a symbolic link (the phone has none, and one could lead out of the folder), ".." may not
// climb above the folder, and only a regular file opens, so that a FIFO or a device planted
// under a file's name fails at once instead of blocking or streaming without end.
//
// A regular file with more than one name (a hard link, perhaps to a file outside the folder) is
// not one of the phone's files either: the phone's file system has no hard links, and the other
// name may be anywhere on the host. Such a file is never read, nor written in place. An open
// that replaces the file's contents (O_TRUNC, or Contents::Replaced when the caller truncates
// later) removes the name from the folder and creates a new file under it, so the other names
// keep the old file as it was; any other open of it fails with EMLINK.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// What is wrong with a path, as errno values: ELOOP a symbolic link, EISDIR a directory, EACCES
// another kind of file that is not a regular one, EXDEV a ".." leaving the folder, EMLINK a
// file with more than one link opened to be read or written in place.
struct FolderOpen {
    int descriptor = -1; // -1 on failure, with `error` set
    int error = 0;
    bool existed = false; // the file was there before the open
};

// What becomes of the contents of a file that is there.
enum class Contents {
    Kept,     // opened as it is (O_TRUNC in the flags makes it Replaced)
    Replaced, // the caller truncates the descriptor once it has checked its own rules
};

// Opens `path` ('/'-separated, relative to the working folder; a leading '/' names the folder
// itself) with open(2)'s `flags` and `mode`. The descriptor is close-on-exec and blocking, and
// its file had a single link, this name, when it was opened (a link someone makes afterwards to
// a file of the folder is theirs). O_TRUNC truncates only after that check.
FolderOpen OpenInWorkingFolder(std::string_view path, int flags, Contents contents = Contents::Kept,
                               mode_t mode = 0644);

// What is under a name of the working folder, looked up as OpenInWorkingFolder would open it,
// without opening it (and without following any link).
enum class Found {
    Nothing,        // no such name (also: a folder on the way is missing, or is a file)
    File,           // a regular file with this one name
    LinkedFile,     // a regular file with other names too (a hard link)
    Folder,         // a folder, or the working folder itself
    Link,           // a symbolic link, the name's or a folder's on the way
    Special,        // a FIFO, a device or a socket
    AboveTheFolder, // a ".." climbs above the folder
    Unknown,        // the host could not say: `error`
};
struct FolderEntry {
    Found found = Found::Nothing;
    bool onTheWay = false;  // what was found is a folder's on the way, not the name's own
    std::uint64_t size = 0; // of a file
    int error = 0;          // for Unknown
};
FolderEntry LookUpInWorkingFolder(std::string_view path);

// What an error of OpenInWorkingFolder means for the file, in a message's words ("it is a
// folder"); strerror's text for the host's other errors.
std::string FolderErrorText(int error);

} // namespace host
