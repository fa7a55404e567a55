/*
 * Backs the phone's file calls with host descriptors and sends names that end in a colon to device
 * drivers. An open turns the name into a relative host path, opens it in the working folder, has
 * the sharing rules admit it, empties it if asked and then puts a FileObject into the handle
 * table. Reads, writes and seeks find that object again and work under its I/O lock, because they
 * share one descriptor and its position. Closing it gives back both the descriptor and the sharing
 * entry.
 */
#include "platform/host/kernel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_io.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/kernel_result.h"
#include "platform/host/kernel/working_folder.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"

namespace host {

KernelResult<HANDLE> OpenDevice(StreamDriver& driver, DWORD access,
                                DWORD shareMode); // device_io.cpp

namespace {

constexpr DWORD ERROR_FILE_EXISTS = 80;

// `creating` matters for ENOENT alone: an open that may create the file would have made a missing
// one, so what is missing must be a folder on the way.
DWORD ErrorFromErrno(int error, bool creating) {
    switch (error) {
    case ENOENT:
        return creating ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EXDEV: // a ".." above the phone's root
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a directory, a link, a FIFO or a device: not a file of the phone
    case ELOOP:
    case EMLINK: // a file with another name (a hard link): not a file of the phone either
    case ENXIO:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // the host's limit on a file's size: to the phone, its storage is full
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The phone's sharing rules between the open handles of one process.
class ShareTable {
public:
    static ShareTable& Instance() {
        // Never deleted, so a FileObject destroyed late in the process can still release its
        // entry.
        static ShareTable* instance = new ShareTable();
        return *instance;
    }
    // Files are compared by device and inode, so two spellings of one name still meet. Check and
    // insertion share one lock; otherwise two clashing opens could both pass.
    bool Admit(std::uint64_t device, std::uint64_t inode, DWORD access, DWORD shareMode) {
        std::lock_guard guard(lock_);
        for (const Open& open : opens_) {
            if (open.device != device || open.inode != inode) {
                continue;
            }
            // The test runs both ways: the new access against what each earlier open shares, and
            // the earlier access against what the new one shares. If the first open reads with
            // FILE_SHARE_READ, a second that asks for GENERIC_WRITE clashes, because the first
            // does not share writing.
            const bool clash = ((access & GENERIC_READ) && !(open.shareMode & FILE_SHARE_READ)) ||
                               ((access & GENERIC_WRITE) && !(open.shareMode & FILE_SHARE_WRITE)) ||
                               ((open.access & GENERIC_READ) && !(shareMode & FILE_SHARE_READ)) ||
                               ((open.access & GENERIC_WRITE) && !(shareMode & FILE_SHARE_WRITE));
            if (clash) {
                return false;
            }
        }
        opens_.push_back({device, inode, access, shareMode});
        return true;
    }
    // Takes out one entry at most. Identical opens have identical entries, so it does not matter
    // which goes, but the arguments must equal those given to Admit, or the entry stays and goes
    // on restricting later opens.
    void Release(std::uint64_t device, std::uint64_t inode, DWORD access, DWORD shareMode) {
        std::lock_guard guard(lock_);
        for (auto it = opens_.begin(); it != opens_.end(); ++it) {
            if (it->device == device && it->inode == inode && it->access == access &&
                it->shareMode == shareMode) {
                opens_.erase(it);
                return;
            }
        }
    }

private:
    struct Open {
        std::uint64_t device;
        std::uint64_t inode;
        DWORD access;
        DWORD shareMode;
    };
    std::mutex lock_;
    std::vector<Open> opens_;
};

// Both bits give "read+write", neither gives "query".
std::string AccessText(DWORD access) {
    std::string text;
    if (access & GENERIC_READ) {
        text += "read";
    }
    if (access & GENERIC_WRITE) {
        text += text.empty() ? "write" : "+write";
    }
    return text.empty() ? "query" : text;
}

} // namespace

// Takes over the descriptor and a sharing entry that Admit has already granted for these same
// values; OnClose gives up both.
FileObject::FileObject(int descriptor, std::string name, std::uint32_t access,
                       std::uint32_t shareMode, std::uint64_t device, std::uint64_t inode)
    : descriptor_(descriptor), name_(std::move(name)), access_(access), shareMode_(shareMode),
      device_(device), inode_(inode) {}

FileObject::~FileObject() {
    // Covers an object dropped without an explicit close. After an earlier OnClose the descriptor
    // is -1 and this call does nothing.
    OnClose();
}

void FileObject::OnClose() {
    // Waits for a running read or write to finish, since the host may give a closed descriptor's
    // number to another file at once.
    std::lock_guard guard(ioLock_);
    if (descriptor_ < 0) {
        return;
    }
    ::close(descriptor_);
    descriptor_ = -1;
    ShareTable::Instance().Release(device_, inode_, access_, shareMode_);
    Trace::Instance().Record("file close " + Quoted(name_));
}

// Turns "\My Documents\a.txt" into "My Documents/a.txt". Leading separators go so that the path is
// relative to the working folder; a name of separators alone becomes empty, which OpenFile
// refuses. Any ".." passes through unchanged.
std::string HostPath(const std::wstring& phonePath) {
    std::string path = ToUtf8(phonePath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (!path.empty() && path.front() == '/') {
        path.erase(path.begin());
    }
    return path;
}

namespace {

KernelResult<HANDLE> OpenFile(LPCWSTR name, DWORD access, DWORD shareMode, DWORD disposition) {
    const std::string display = ToUtf8(name);
    const std::string path = HostPath(name);
    // Each refusal below returns through this, so a failed open leaves its trace record whatever
    // the cause.
    auto failed = [&](DWORD error) {
        Trace::Instance().Record("file open " + Quoted(display) + " " + AccessText(access) +
                                 " -> fail");
        return KernelResult<HANDLE>(INVALID_HANDLE_VALUE, error);
    };
    // The range test relies on the five dispositions being consecutive numbers from CREATE_NEW to
    // TRUNCATE_EXISTING.
    if (path.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        return failed(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    }
    if (Faults::Instance().ShouldFail(FaultPoint::FileOpen)) {
        return failed(ERROR_ACCESS_DENIED);
    }
    int flags = O_CLOEXEC;
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    // With neither access bit the file is still opened read-only, as the host needs some mode;
    // ReadFromFile refuses such a handle because it checks the access asked for, not the
    // descriptor's mode.
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    const bool creating =
        disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // OPEN_EXISTING and TRUNCATE_EXISTING go without O_CREAT, so a missing file ends in
    // ERROR_FILE_NOT_FOUND.
    if (creating) {
        flags |= O_CREAT;
    }
    if (disposition == CREATE_NEW) {
        flags |= O_EXCL;
    }
    // Truncation waits until the sharing rules have admitted this open.
    const bool replacing = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    const FolderOpen opened =
        OpenInWorkingFolder(path, flags, replacing ? Contents::Replaced : Contents::Kept);
    if (opened.descriptor < 0) {
        return failed(ErrorFromErrno(opened.error, creating));
    }
    const int descriptor = opened.descriptor;
    const bool existed = opened.existed;
    struct stat info {};
    ::fstat(descriptor, &info);
    // The identity comes from the open descriptor, so it is that of the file really opened, even
    // if the name has since come to mean another. A refused open leaves the contents untouched.
    if (!ShareTable::Instance().Admit(info.st_dev, info.st_ino, access, shareMode)) {
        ::close(descriptor);
        return failed(ERROR_SHARING_VIOLATION);
    }
    if (replacing && ::ftruncate(descriptor, 0) != 0) {
        // errno is read first, since the calls below may change it. No FileObject exists yet, so
        // the sharing entry and the descriptor have to be given back by hand.
        const DWORD error = ErrorFromErrno(errno, creating);
        ShareTable::Instance().Release(info.st_dev, info.st_ino, access, shareMode);
        ::close(descriptor);
        return failed(error);
    }
    Trace::Instance().Record("file open " + Quoted(display) + " " + AccessText(access) + " -> ok");
    // From here the object owns the descriptor and the sharing entry, and its close or destruction
    // releases them.
    auto file = std::make_shared<FileObject>(descriptor, display, access, shareMode, info.st_dev,
                                             info.st_ino);
    HANDLE handle = InsertObject(std::move(file));
    // As on the phone: success that replaced or opened an existing file says so.
    return {handle, existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                        ? ERROR_ALREADY_EXISTS
                        : ERROR_SUCCESS};
}

std::shared_ptr<FileObject> FindFile(HANDLE handle) {
    return FindObjectAs<FileObject>(handle, KernelObject::Kind::File);
}

// A name ending in ':' is a device ("CAM1:"), any other a file.
KernelResult<HANDLE> OpenFileOrDevice(LPCWSTR name, DWORD access, DWORD shareMode,
                                      DWORD disposition) {
    const std::string utf8 = ToUtf8(name);
    // back() needs a nonempty string. An empty name goes to OpenFile, which answers
    // ERROR_PATH_NOT_FOUND.
    if (utf8.empty() || utf8.back() != ':') {
        return OpenFile(name, access, shareMode, disposition);
    }
    StreamDriver* driver = DeviceRegistry::Instance().FindDevice(utf8);
    if (driver == nullptr) {
        // Recorded here because OpenDevice, which writes the other device-open records, needs a
        // driver to be called at all.
        Trace::Instance().Record("open " + Quoted(utf8) + " fail");
        return {INVALID_HANDLE_VALUE, ERROR_DEV_NOT_EXIST};
    }
    return OpenDevice(*driver, access, shareMode);
}

// Reads until `bytesToRead` bytes or the end of the file; `done` says how many came.
KernelResult<BOOL> ReadFromFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD& done) {
    // This pointer keeps the object alive to the end of the call, even if another thread closes
    // the handle meanwhile.
    auto file = FindFile(handle);
    if (!file) {
        return {FALSE, ERROR_INVALID_HANDLE};
    }
    // A null buffer is accepted when no bytes are asked for.
    if ((file->Access() & GENERIC_READ) == 0 || (buffer == nullptr && bytesToRead > 0)) {
        return {FALSE, buffer == nullptr ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED};
    }
    if (Faults::Instance().ShouldFail(FaultPoint::FileRead)) {
        return {FALSE, ERROR_READ_FAULT};
    }
    // Held over the whole loop, so that no other call on this handle moves the position between
    // two pieces.
    std::lock_guard guard(file->IoLock());
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Asked for 100 bytes with 60 left, the first pass brings 60 and the second 0, which ends in
    // success with `done` at 60.
    while (done < bytesToRead) {
        const ssize_t got = ::read(file->Descriptor(), bytes + done, bytesToRead - done);
        // An interrupted call has transferred nothing, so it is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {FALSE, ErrorFromErrno(errno, false)};
        }
        if (got == 0) {
            break; // end of file: success with fewer bytes
        }
        done += static_cast<DWORD>(got);
    }
    return TRUE;
}

// Writes all of `bytesToWrite` unless the disk fills; `done` says how many went.
KernelResult<BOOL> WriteToFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD& done) {
    auto file = FindFile(handle);
    if (!file) {
        return {FALSE, ERROR_INVALID_HANDLE};
    }
    if ((file->Access() & GENERIC_WRITE) == 0 || (buffer == nullptr && bytesToWrite > 0)) {
        return {FALSE, buffer == nullptr ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED};
    }
    // `done` is captured by reference and read when the record is made, so a write that breaks off
    // shows how far it got, such as "4096 -> fail 1024".
    auto record = [&](const char* result) {
        Trace::Instance().Record("file write " + Quoted(file->Name()) + " " +
                                 std::to_string(bytesToWrite) + " -> " + result + " " +
                                 std::to_string(done));
    };
    if (Faults::Instance().ShouldFail(FaultPoint::FileWrite)) {
        record("fail");
        return {FALSE, ERROR_DISK_FULL};
    }
    std::lock_guard guard(file->IoLock());
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (done < bytesToWrite) {
        const ssize_t put = ::write(file->Descriptor(), bytes + done, bytesToWrite - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as a full disk too; going round again without progress might never
        // end.
        if (put <= 0) {
            // A full disk shows as a short write followed by ENOSPC.
            const DWORD error = put < 0 ? ErrorFromErrno(errno, false) : ERROR_DISK_FULL;
            record("fail");
            return {FALSE, error};
        }
        done += static_cast<DWORD>(put);
    }
    record("ok");
    return TRUE;
}

// The new position's low 32 bits, the high ones in `distanceHigh` when it is given. A success
// clears the last-error: 0xFFFFFFFF is a position too.
KernelResult<DWORD> MoveFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh,
                                    DWORD moveMethod) {
    auto file = FindFile(handle);
    if (!file) {
        return {INVALID_SET_FILE_POINTER, ERROR_INVALID_HANDLE};
    }
    // Also keeps the index into kWhence within its three entries.
    if (moveMethod > FILE_END) {
        return {INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER};
    }
    if (Faults::Instance().ShouldFail(FaultPoint::FileSeek)) {
        return {INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER};
    }
    // Without the high part the distance is a signed 32-bit number.
    const std::int64_t offset =
        distanceHigh != nullptr
            ? static_cast<std::int64_t>(
                  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                  static_cast<std::uint32_t>(distance))
            : static_cast<std::int64_t>(distance);
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    std::lock_guard guard(file->IoLock());
    // High part -1 with distance -10 gives an offset of -10, the low part being widened unsigned.
    // Seeking by zero yields the base that the offset counts from: at position 100, FILE_CURRENT
    // with -150 would land at -50 and is refused. A nonnegative offset from the start cannot go
    // below zero and skips this.
    if (moveMethod != FILE_BEGIN || offset < 0) {
        const off_t current = ::lseek(file->Descriptor(), 0, kWhence[moveMethod]);
        if (current < 0 || current + offset < 0) {
            return {INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK};
        }
    }
    // A position past the end is accepted; the file grows only once something is written there.
    const off_t position =
        ::lseek(file->Descriptor(), static_cast<off_t>(offset), kWhence[moveMethod]);
    if (position < 0) {
        return {INVALID_SET_FILE_POINTER, ErrorFromErrno(errno, false)};
    }
    // Position 4294967301 is returned as high part 1 and low part 5. The high part is both input
    // and output, and a failed seek leaves it as the caller set it.
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    }
    return {static_cast<DWORD>(position), ERROR_SUCCESS};
}

} // namespace

} // namespace host

// ---- the file calls of file_io.h ---------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
    if (name == nullptr) {
        return host::Answer(host::KernelFailure(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER));
    }
    return host::Answer(host::OpenFileOrDevice(name, access, shareMode, disposition));
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
    // Starts at zero because the helper only adds to it. The count is handed back on failure too:
    // 0 for a refused handle, or the bytes that came before an error.
    DWORD done = 0;
    const BOOL read = host::Answer(host::ReadFromFile(handle, buffer, bytesToRead, done));
    if (bytesRead != nullptr) {
        *bytesRead = done;
    }
    return read;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED) {
    // If the disk fills after 1024 of 4096 bytes, the caller gets FALSE together with a count of
    // 1024.
    DWORD done = 0;
    const BOOL written = host::Answer(host::WriteToFile(handle, buffer, bytesToWrite, done));
    if (bytesWritten != nullptr) {
        *bytesWritten = done;
    }
    return written;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LPLONG distanceHigh, DWORD moveMethod) {
    return host::Answer(host::MoveFilePointer(handle, distance, distanceHigh, moveMethod));
}
