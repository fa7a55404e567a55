// Files: dispositions, sharing, reads, writes, seeks and real failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_io.h"
#include "platform/kernel.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/platform_fixture.h"

namespace {

constexpr DWORD kSentinelError = 0xDEADBEEF;
constexpr DWORD ERROR_FILE_EXISTS = 80;

class Files : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        test::SimulatedPlatform::SetUp();
        char pattern[] = "/tmp/quorvix-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        ASSERT_EQ(chdir(directory_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir("/"), 0);
        std::filesystem::remove_all(directory_);
        test::SimulatedPlatform::TearDown();
    }
    static HANDLE Open(LPCWSTR name, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    static std::string Contents(const char* name) {
        std::ifstream file(name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void Write(HANDLE file, const std::string& text) {
        DWORD written = 0;
        ASSERT_TRUE(
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
    }
    std::string directory_;
};

TEST_F(Files, CreateAlwaysReplacesAndSaysTheFileExisted) {
    HANDLE file = Open(L"wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Write(file, "first version, long");
    CloseHandle(file);
    file = Open(L"\\wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "the phone's root is the working directory";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    Write(file, "second");
    CloseHandle(file);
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
        std::remove("case.bin");
        if (c.exists) {
            std::ofstream("case.bin") << "x";
        }
        SetLastError(kSentinelError);
        HANDLE file = Open(L"case.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        if (c.expectedError == ERROR_SUCCESS) {
            EXPECT_NE(file, INVALID_HANDLE_VALUE) << c.what;
            CloseHandle(file);
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.what;
            EXPECT_EQ(GetLastError(), c.expectedError) << c.what;
        }
    }
    EXPECT_EQ(Open(L"missing/dir/x.bin", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, ShareReadLetsReadersInAndKeepsWritersOut) {
    HANDLE writer = Open(L"shared.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    Write(writer, "payload");
    HANDLE reader =
        Open(L"shared.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    SetLastError(kSentinelError);
    EXPECT_EQ(Open(L"shared.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A reader that shares nothing is refused too: somebody is writing already.
    EXPECT_EQ(Open(L"shared.bin", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "payload") << "end of file gives fewer bytes, no error";
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ(Contents("shared.bin"), "payload") << "the refused create-always truncated nothing";
    HANDLE again = Open(L"shared.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing released the sharing";
    CloseHandle(again);
}

TEST_F(Files, SeeksAndAccessChecks) {
    HANDLE file = Open(L"seek.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    Write(file, "0123456789");
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
    SetLastError(kSentinelError);
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    char buffer[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, 3, &read, nullptr)) << "a failed seek leaves the position";
    EXPECT_EQ(std::string(buffer, read), "789");
    CloseHandle(file);

    HANDLE readOnly = Open(L"seek.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    SetLastError(kSentinelError);
    DWORD written = 5;
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    CloseHandle(readOnly);
    SetLastError(kSentinelError);
    EXPECT_FALSE(ReadFile(readOnly, buffer, 1, &read, nullptr)) << "closed handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, FullDiskWriteFailsWithDiskFull) {
    // The host's always-full device stands in for a full disk.
    ASSERT_EQ(chdir("/"), 0);
    HANDLE file = Open(L"dev/full", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 7;
    SetLastError(kSentinelError);
    EXPECT_FALSE(WriteFile(file, "data", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    CloseHandle(file);
}

TEST_F(Files, ReadOnlyDirectoryRefusesTheCreate) {
    ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
    {
        test::PermissionsEnforced enforced;
        SetLastError(kSentinelError);
        EXPECT_EQ(Open(L"wavrec.wav", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    chmod(directory_.c_str(), 0755);
}

} // namespace
