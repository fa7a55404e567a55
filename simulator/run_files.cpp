#include "simulator/run_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace sim {

namespace {

struct NamedFile {
    const char* option;
    std::string path;
    bool output;
};

// What a path names: its device and inode when it is there, and the path with its folder
// resolved (links and ".." followed), which is all a file yet to be made has.
struct FileIdentity {
    bool exists = false;
    bool characterDevice = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
};

std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::realpath(folder.c_str(), resolved) != nullptr) {
        return std::string(resolved) + "/" + leaf;
    }
    return path; // a folder that is not there: nothing can be made in it anyway
}

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        identity.exists = true;
        identity.characterDevice = S_ISCHR(info.st_mode);
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    identity.resolved = Resolved(path);
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.characterDevice || b.characterDevice) {
        return false;
    }
    if (a.exists && b.exists) {
        return a.device == b.device && a.inode == b.inode;
    }
    return a.resolved == b.resolved;
}

} // namespace

std::optional<std::string> ClashingFiles(const Options& options) {
    std::vector<NamedFile> files;
    // A restart's script is a copy in memory, standard input no file of its own.
    if (options.script && !options.restartScript && *options.script != "-") {
        files.push_back({"--script", *options.script, false});
    }
    if (options.compareWith) {
        files.push_back({"--compare", *options.compareWith, false});
    }
    for (const auto& [option, path] :
         {std::pair{"--log", &options.logFile}, std::pair{"--trace", &options.traceFile},
          std::pair{"--junit", &options.junitFile},
          std::pair{"--snapshot-on-exit", &options.snapshotOnExit},
          std::pair{"--record-script", &options.recordScript},
          std::pair{"--record-screen", &options.recordScreen}}) {
        if (*path) {
            files.push_back({option, **path, true});
        }
    }
    std::vector<FileIdentity> identities;
    for (const NamedFile& file : files) {
        identities.push_back(IdentityOf(file.path));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if ((files[i].output || files[j].output) && SameFile(identities[i], identities[j])) {
                // The output that would overwrite the other is named first.
                const NamedFile& first = files[i].output ? files[i] : files[j];
                const NamedFile& second = files[i].output ? files[j] : files[i];
                const std::string& a = first.path;
                const std::string& b = second.path;
                return std::string(first.option) + " and " + second.option +
                       " name the same file (" + (a == b ? a : a + " and " + b) + ")";
            }
        }
    }
    return std::nullopt;
}

} // namespace sim
