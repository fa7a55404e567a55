// Files: dispositions, sharing, reads, writes, seeks and real failures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_io.h"
#include "platform/kernel.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/scratch_platform.h"

namespace {

// Checks the kernel's file calls against a real folder on the host. Tests open, read, write and
// seek through the Win32 calls, then look at the result through the host's own file functions, so
// an error on the kernel's side cannot hide itself. Names resolve against the working directory,
// which stands for the phone's root; some tests move into a subfolder to have something outside
// that root to protect. The sentinel is planted before calls whose last error matters, so that a
// code left over from earlier cannot pass for a new one.
constexpr DWORD kSentinelError = 0xDEADBEEF;
// What CREATE_NEW leaves when it refuses an existing name. It differs from ERROR_ALREADY_EXISTS,
// which accompanies a successful CREATE_ALWAYS.
constexpr DWORD ERROR_FILE_EXISTS = 80;

class Files : public test::ScratchPlatform {
protected:
    // A share of 0 keeps the file to this handle: until it is closed, another open of the same
    // file fails with a sharing violation.
    static HANDLE Open(LPCWSTR name, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    // Reads through the host, not through the kernel under test. A missing file gives the same
    // empty string as an empty one, so tests that care about existence ask the file system
    // separately.
    static std::string Contents(const char* name) {
        std::ifstream file(name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The fatal assertions leave this helper only, not the test that called it; the test goes on
    // with the failure recorded.
    static void Write(HANDLE file, const std::string& text) {
        DWORD written = 0;
        ASSERT_TRUE(
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
    }
};

TEST_F(Files, CreateAlwaysReplacesAndSaysTheFileExisted) {
    HANDLE file = Open(L"wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A newly created file sets the last error to success explicitly, which is how a caller tells
    // it from a replaced one.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Write(file, "first version, long");
    CloseHandle(file);
    // The leading backslash names the same file as the plain name did, so this open must find the
    // first version.
    file = Open(L"\\wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "the phone's root is the working directory";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    Write(file, "second");
    CloseHandle(file);
    // The second text is shorter on purpose. Without truncation the 6 new bytes would sit on top
    // of the 19 old ones and leave "secondversion, long".
    EXPECT_EQ(Contents("wavrec.wav"), "second");
}

TEST_F(Files, DispositionsOnMissingAndExistingFiles) {
    const struct {
        const char* what;
        bool exists;
        DWORD disposition;
        DWORD expectedError; // ERROR_SUCCESS: the open succeeds
    } cases[] = {
        {"open existing, missing", false, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"truncate existing, missing", false, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND},
        {"create new, existing", true, CREATE_NEW, ERROR_FILE_EXISTS},
        {"create new, missing", false, CREATE_NEW, ERROR_SUCCESS},
        {"open always, missing", false, OPEN_ALWAYS, ERROR_SUCCESS},
        {"open existing, existing", true, OPEN_EXISTING, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        // Each case starts from a known state; the result is ignored because the file may not be
        // there.
        std::remove("case.bin");
        if (c.exists) {
            std::ofstream("case.bin") << "x";
        }
        SetLastError(kSentinelError);
        // Opened without sharing, so the handle of a successful case has to be closed before a
        // later case can open the name.
        HANDLE file = Open(L"case.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        if (c.expectedError == ERROR_SUCCESS) {
            EXPECT_NE(file, INVALID_HANDLE_VALUE) << c.what;
            CloseHandle(file);
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.what;
            EXPECT_EQ(GetLastError(), c.expectedError) << c.what;
        }
    }
    // A missing folder on the way gives a different code from a missing file in a folder that
    // exists, even for a disposition that would create the file.
    EXPECT_EQ(Open(L"missing/dir/x.bin", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, ShareReadLetsReadersInAndKeepsWritersOut) {
    HANDLE writer = Open(L"shared.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    Write(writer, "payload");
    // The reader has to allow FILE_SHARE_WRITE, because a writer already holds the file. Sharing
    // is checked in both directions: the new open must accept the existing access, and the
    // existing open must accept the new one.
    HANDLE reader =
        Open(L"shared.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    SetLastError(kSentinelError);
    // Refused because the first writer shares reading only. The check has to come before any
    // truncation, or the refused call would already have emptied the file.
    EXPECT_EQ(Open(L"shared.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A reader that shares nothing is refused too: somebody is writing already.
    EXPECT_EQ(Open(L"shared.bin", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    char buffer[16] = {};
    DWORD read = 0;
    // Asks for 16 bytes and gets the 7 that were written, while the writer is still open.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "payload") << "end of file gives fewer bytes, no error";
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ(Contents("shared.bin"), "payload") << "the refused create-always truncated nothing";
    // A share of 0 succeeds only when no other handle holds the file, so this shows that both
    // closes took effect.
    HANDLE again = Open(L"shared.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing released the sharing";
    CloseHandle(again);
}

TEST_F(Files, SeeksAndAccessChecks) {
    HANDLE file = Open(L"seek.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    Write(file, "0123456789");
    // On ten bytes: 4 from the start gives 4, 2 further gives 6, and 3 back from the end gives 7.
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
    SetLastError(kSentinelError);
    // From 7, going back 20 would land at -13. The call fails and the position stays at 7, which
    // the read below proves by returning "789".
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    char buffer[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, 3, &read, nullptr)) << "a failed seek leaves the position";
    EXPECT_EQ(std::string(buffer, read), "789");
    CloseHandle(file);

    HANDLE readOnly = Open(L"seek.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    SetLastError(kSentinelError);
    // Starts at a nonzero value to show that a refused write resets the count to 0 instead of
    // leaving it alone.
    DWORD written = 5;
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    CloseHandle(readOnly);
    SetLastError(kSentinelError);
    // Nothing is opened between the close and this read, so the old handle value cannot have come
    // to name a new file.
    EXPECT_FALSE(ReadFile(readOnly, buffer, 1, &read, nullptr)) << "closed handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, FullDiskWriteFailsWithDiskFull) {
    // A limit on the size of files stands in for a full disk: the host refuses the bytes past it.
    const struct {
        // Since the file is created empty for each case, the limit on its size equals the bytes
        // that still fit.
        rlim_t room; // bytes the "disk" still takes
        DWORD written;
    } cases[] = {{0, 0}, {2, 2}};
    // Going past the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the host's write fail with an error that the kernel can translate.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        HANDLE file = Open(L"wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Lowers the soft limit and keeps the hard one, so the process may raise the soft limit
        // again afterwards.
        const rlimit small{c.room, old.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        DWORD written = 7;
        SetLastError(kSentinelError);
        const BOOL result = WriteFile(file, "data", 4, &written, nullptr);
        // Taken before the limit is restored and before any check, so that no other call can
        // change it.
        const DWORD error = GetLastError();
        // The limit holds for the whole process. It is lifted before the checks so that a failure
        // report written to a file is not cut short as well.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(result) << c.room;
        EXPECT_EQ(error, ERROR_DISK_FULL) << c.room;
        // With room for 2 of the 4 bytes, the call returns FALSE and still reports 2 written; with
        // no room it reports 0, not the 7 planted before.
        EXPECT_EQ(written, c.written) << c.room;
        CloseHandle(file);
    }
    std::signal(SIGXFSZ, oldHandler);
}

// The phone's file system holds files and folders only, all beneath its root: whatever else is
// planted under a file's name fails at once with access denied, and a path cannot leave the
// folder, by a link or by "..".
TEST_F(Files, OnlyRegularFilesBeneathTheFolderOpen) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // Opening a FIFO on the host normally waits for the other end, and no other end exists here,
    // so an open that did not guard against this would hang the test.
    ASSERT_EQ(mkfifo("fifo.wav", 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero.wav"), 0);
    ASSERT_EQ(mkdir("outside", 0755), 0);
    std::ofstream("outside/precious.txt") << "keep";
    ASSERT_EQ(mkdir("root", 0755), 0);
    // A link's target is resolved from the folder that holds the link, so this one leads from
    // "root" to the sibling folder "outside".
    ASSERT_EQ(symlink("../outside/precious.txt", "root/link.wav"), 0);
    // The target does not exist. Following the link with CREATE_ALWAYS would create the file
    // outside the root, which is checked at the end.
    ASSERT_EQ(symlink("../outside/created.wav", "root/dangling.wav"), 0);
    ASSERT_EQ(symlink("../outside", "root/linkdir"), 0);
    ASSERT_EQ(mkdir("root/sub", 0755), 0);
    const struct {
        const char* what;
        LPCWSTR name;
        DWORD access;
        DWORD disposition;
        DWORD error;
        bool inRoot; // opened with "root" as the working folder
    } cases[] = {
        {"a FIFO, for reading", L"fifo.wav", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED,
         false},
        {"a FIFO, for writing", L"fifo.wav", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED,
         false},
        {"a link to a device", L"zero.wav", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED,
         false},
        {"a directory", L"sub", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED, false},
        {"a directory, created over", L"sub", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED,
         false},
        {"a link to a file outside", L"link.wav", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED,
         true},
        {"a dangling link", L"dangling.wav", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED,
         true},
        {"through a linked folder", L"linkdir\\precious.txt", GENERIC_READ, OPEN_EXISTING,
         ERROR_ACCESS_DENIED, true},
        {"up out of the folder", L"..\\outside\\precious.txt", GENERIC_READ, OPEN_EXISTING,
         ERROR_PATH_NOT_FOUND, true},
        {"up out of a sub-folder", L"sub\\..\\..\\outside\\new.wav", GENERIC_WRITE, CREATE_ALWAYS,
         ERROR_PATH_NOT_FOUND, true},
        {"the folder itself", L"\\", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND, true},
    };
    for (const auto& c : cases) {
        // The working directory is the phone's root, so moving into "root" turns "outside" into a
        // place beyond it.
        ASSERT_EQ(chdir(c.inRoot ? (directory_ + "/root").c_str() : directory_.c_str()), 0);
        SetLastError(kSentinelError);
        // Links inside the root answer access denied, while ".." past the root answers path not
        // found. "sub\\..\\..\\outside\\new.wav" goes one level down, then two up, and so ends
        // above the root.
        HANDLE file = Open(c.name, c.access, FILE_SHARE_READ, c.disposition);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    // The paths below are relative to the scratch folder, and the last case left the process in
    // "root".
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    // An error code alone is not enough: the refused calls must also have changed and created
    // nothing outside, and the FIFO must not have been replaced by a file.
    EXPECT_EQ(Contents("outside/precious.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists("outside/created.wav"));
    EXPECT_FALSE(std::filesystem::exists("outside/new.wav"));
    EXPECT_TRUE(std::filesystem::is_fifo("fifo.wav"));
}

// A file with a second name (a hard link, here to a file outside the folder) is not the phone's:
// it is never read or written in place. Replacing it creates a new file under the folder's name
// and leaves the other name's file as it was.
TEST_F(Files, HardLinkedFilesAreReplacedNeverWrittenThrough) {
    ASSERT_EQ(mkdir("outside", 0755), 0);
    ASSERT_EQ(mkdir("root", 0755), 0);
    const struct {
        const char* what;
        DWORD access;
        DWORD disposition;
        bool opens;  // a new file of its own
        // CREATE_ALWAYS and TRUNCATE_EXISTING both give a new file, yet the first reports that the
        // name existed. CREATE_NEW reports the existing name rather than access denied.
        DWORD error; // the last error after the call
    } cases[] = {
        {"create always", GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"truncate existing", GENERIC_READ | GENERIC_WRITE, TRUNCATE_EXISTING, true, ERROR_SUCCESS},
        {"read", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
        {"write in place", GENERIC_WRITE, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
        {"open always", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, false, ERROR_ACCESS_DENIED},
        {"create new", GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS},
    };
    for (const auto& c : cases) {
        // Drops the second name first: `link` fails if the name is already taken, and the previous
        // case may have left a file or a link there.
        std::filesystem::remove("root/wavrec.wav");
        std::ofstream("outside/precious.txt") << "keep";
        ASSERT_EQ(link("outside/precious.txt", "root/wavrec.wav"), 0);
        ASSERT_EQ(chdir((directory_ + "/root").c_str()), 0);
        SetLastError(kSentinelError);
        HANDLE file = Open(L"wavrec.wav", c.access, FILE_SHARE_READ, c.disposition);
        // Kept at once, because the reads and writes below may set a last error of their own.
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            char buffer[8] = {};
            DWORD read = 7;
            // Read before anything is written, so the position is 0. Any byte here would come from
            // the linked file, which holds "keep".
            if (c.access & GENERIC_READ) {
                EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr)) << c.what;
                EXPECT_EQ(read, 0u) << c.what << ": the new file is empty";
            }
            Write(file, "recording");
            CloseHandle(file);
        }
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        EXPECT_EQ(Contents("outside/precious.txt"), "keep") << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (c.opens) {
            EXPECT_NE(file, INVALID_HANDLE_VALUE) << c.what;
            EXPECT_EQ(Contents("root/wavrec.wav"), "recording") << c.what;
            // One name each shows that the two files have parted: the folder's name now belongs to
            // a new file.
            EXPECT_EQ(std::filesystem::hard_link_count("root/wavrec.wav"), 1u) << c.what;
            EXPECT_EQ(std::filesystem::hard_link_count("outside/precious.txt"), 1u) << c.what;
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.what;
            // Still two names, so the refusal came before the old name was removed.
            EXPECT_EQ(std::filesystem::hard_link_count("outside/precious.txt"), 2u)
                << c.what << ": a refused open leaves the names";
        }
    }
}

TEST_F(Files, AbsolutePathsAndDotsStayInTheFolder) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // All three spellings lead to "wavrec.wav" in the root. A ".." that goes back over "sub" is
    // allowed because it does not climb above the root.
    for (LPCWSTR name : {L"\\sub\\..\\wavrec.wav", L"/wavrec.wav", L".\\sub\\..\\.\\wavrec.wav"}) {
        // Removed each time, so each spelling has to create the file by itself.
        std::filesystem::remove("wavrec.wav");
        HANDLE file = Open(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        Write(file, "here");
        CloseHandle(file);
        EXPECT_EQ(Contents("wavrec.wav"), "here");
    }
}

TEST_F(Files, ReadOnlyDirectoryRefusesTheCreate) {
    // Takes away write permission on the folder, which is what creating a name in it requires.
    ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
    {
        // Lives in a block of its own so that it ends before the permissions are given back.
        test::PermissionsEnforced enforced;
        SetLastError(kSentinelError);
        EXPECT_EQ(Open(L"wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // The checks above do not stop the test when they fail, so this line is reached either way and
    // the folder can be written again.
    chmod(directory_.c_str(), 0755);
}

} // namespace
