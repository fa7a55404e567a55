// The last-error each call of the kernel leaves: the code of each way it fails, the code of the
// successes that say something (a file that existed, a seek), and none at all for the others.
// The armed faults' codes are checked in fault_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/display_escape.h"
#include "platform/file_io.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/kernel.h"
#include "tests/support/scratch_platform.h"

namespace {

// Pins down the last error that kernel calls leave, on failure and on success. Tests set up their
// handles, then pass a list of small cases to `ExpectEach`, which plants the sentinel, runs the
// case and compares both its answer and the error. Within a list the cases run in order and share
// the test's variables, so one case may open the file that the next ones use and close. A case
// that expects the sentinel states that the call must leave the last error alone.
constexpr DWORD kSentinelError = 0xDEADBEEF; // what a call that sets nothing leaves
constexpr DWORD kFileExists = 80;            // ERROR_FILE_EXISTS
// A handle value meant to name no object, used where a call must reject the handle itself. It is
// `const` and not `constexpr` because a `reinterpret_cast` is not allowed in a constant
// expression.
const HANDLE kNoObject = reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFF0});

// Ends at once with 0, the exit code that the GetExitCodeThread case later expects.
DWORD Nothing(LPVOID) {
    return 0;
}

// A call, whether it answered what it should, and the last-error it must leave.
struct Case {
    const char* what;
    // Makes the call and judges its result. It should make no other kernel call after the one it
    // tests, since the last error is read as soon as it returns.
    std::function<bool()> answered;
    DWORD error;
};

// Runs the cases in the order given, which some lists depend on. A failed check does not stop the
// loop, so the later cases still run and one test run can show several wrong codes.
void ExpectEach(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // Planted again for every case, so an error left by one case cannot satisfy the next.
        SetLastError(kSentinelError);
        EXPECT_TRUE(c.answered()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

// The share defaults to 0, so a file opened without naming one is closed to other handles until it
// is released.
HANDLE Open(LPCWSTR name, DWORD access, DWORD disposition, DWORD share = 0) {
    return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class KernelLastErrors : public test::ScratchPlatform {
protected:
    // The driver goes in after the base set-up, and the registry takes over ownership of it. Tests
    // open it by the name "TST1:".
    void SetUp() override {
        test::ScratchPlatform::SetUp();
        // A device that takes any request.
        host::DeviceRegistry::Instance().Install(
            std::make_unique<host::StreamDriver>("TST1:", "bench"));
    }
};

TEST_F(KernelLastErrors, FileCallsAnswerEachFailureWithItsCode) {
    // Creates the file and closes it again, because the read-only open below uses OPEN_EXISTING
    // and needs it to be there.
    HANDLE reader = Open(L"read.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    reader = Open(L"read.bin", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    // Write-only and without sharing: this one handle serves both the cases that read without the
    // right to and the one that meets a sharing violation.
    HANDLE writer = Open(L"write.bin", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    char byte = 0;
    // Starts at a nonzero value so that the first case naming no file shows the count being reset
    // to 0, even though the handle was rejected.
    DWORD done = 77;
    // Some cases break two rules at once and so fix which check comes first. A missing buffer is
    // reported before the missing right to read, and CREATE_NEW reports that the file exists
    // although it is also open without sharing.
    ExpectEach({
        {"CreateFile without a name",
         [] { return Open(nullptr, GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE; },
         ERROR_INVALID_PARAMETER},
        {"CreateFile of an empty name",
         [] { return Open(L"", GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE; },
         ERROR_PATH_NOT_FOUND},
        {"CreateFile with no disposition",
         [] { return Open(L"a.bin", GENERIC_READ, 0) == INVALID_HANDLE_VALUE; },
         ERROR_INVALID_PARAMETER},
        {"CreateFile of a missing file",
         [] { return Open(L"missing.bin", GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE; },
         ERROR_FILE_NOT_FOUND},
        {"CreateFile in a missing folder",
         [] { return Open(L"none\\a.bin", GENERIC_WRITE, CREATE_ALWAYS) == INVALID_HANDLE_VALUE; },
         ERROR_PATH_NOT_FOUND},
        {"CreateFile, new, of a file that exists",
         [] { return Open(L"write.bin", GENERIC_WRITE, CREATE_NEW) == INVALID_HANDLE_VALUE; },
         kFileExists},
        {"CreateFile of a file open without sharing",
         [] { return Open(L"write.bin", GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE; },
         ERROR_SHARING_VIOLATION},
        {"CreateFile of no such device",
         [] { return Open(L"NOPE:", GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE; },
         ERROR_DEV_NOT_EXIST},
        {"ReadFile of no file",
         [&] { return ReadFile(kNoObject, &byte, 1, &done, nullptr) == FALSE && done == 0; },
         ERROR_INVALID_HANDLE},
        {"ReadFile into no buffer",
         [&] { return ReadFile(reader, nullptr, 1, &done, nullptr) == FALSE; },
         ERROR_INVALID_PARAMETER},
        {"ReadFile into no buffer, write-only",
         [&] { return ReadFile(writer, nullptr, 1, &done, nullptr) == FALSE; },
         ERROR_INVALID_PARAMETER},
        {"ReadFile of a write-only handle",
         [&] { return ReadFile(writer, &byte, 1, &done, nullptr) == FALSE; }, ERROR_ACCESS_DENIED},
        {"WriteFile to no file",
         [&] { return WriteFile(kNoObject, &byte, 1, &done, nullptr) == FALSE && done == 0; },
         ERROR_INVALID_HANDLE},
        {"WriteFile from no buffer",
         [&] { return WriteFile(writer, nullptr, 1, &done, nullptr) == FALSE; },
         ERROR_INVALID_PARAMETER},
        {"WriteFile to a read-only handle",
         [&] { return WriteFile(reader, &byte, 1, &done, nullptr) == FALSE; }, ERROR_ACCESS_DENIED},
        {"SetFilePointer of no file",
         [] {
             return SetFilePointer(kNoObject, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER;
         },
         ERROR_INVALID_HANDLE},
        {"SetFilePointer with no such method",
         [&] { return SetFilePointer(reader, 0, nullptr, 3) == INVALID_SET_FILE_POINTER; },
         ERROR_INVALID_PARAMETER},
        {"SetFilePointer before the start",
         [&] {
             // The reader's position is still 0, since none of its reads or seeks succeeded. One
             // byte back from there is before the start.
             return SetFilePointer(reader, -1, nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER;
         },
         ERROR_NEGATIVE_SEEK},
    });
    // The handles must still close normally: the failed calls above have not used them up.
    EXPECT_EQ(CloseHandle(reader), TRUE);
    EXPECT_EQ(CloseHandle(writer), TRUE);
}

TEST_F(KernelLastErrors, FileSuccessesSayWhetherTheFileExisted) {
    char byte = 'x';
    DWORD done = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Stores the handle in the shared `file`, where the cases that follow find it. It opens
    // without sharing, so each open must be closed before the next open of that name.
    const auto opened = [&](LPCWSTR name, DWORD disposition) {
        file = Open(name, GENERIC_READ | GENERIC_WRITE, disposition);
        return file != INVALID_HANDLE_VALUE;
    };
    // Closes whatever `file` holds at the time it runs, since it captures by reference; that is
    // why the same lambda can stand in the list several times.
    const auto closed = [&] { return CloseHandle(file) == TRUE; };
    // The list is one story: "a.bin" is created, gets one byte, is rewound and read, then reopened
    // twice as an existing file; "b.bin" is created and reopened. A successful seek sets
    // ERROR_SUCCESS, because its return value alone cannot always tell a position from a failure.
    // Reads, writes and closes leave the sentinel.
    ExpectEach({
        {"CreateFile, always, of a new file", [&] { return opened(L"a.bin", CREATE_ALWAYS); },
         ERROR_SUCCESS},
        {"WriteFile",
         [&] { return WriteFile(file, &byte, 1, &done, nullptr) == TRUE && done == 1; },
         kSentinelError},
        {"SetFilePointer", [&] { return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0; },
         ERROR_SUCCESS},
        {"ReadFile", [&] { return ReadFile(file, &byte, 1, &done, nullptr) == TRUE && done == 1; },
         kSentinelError},
        {"CloseHandle of the file", closed, kSentinelError},
        {"CreateFile, always, of a file that exists",
         [&] { return opened(L"a.bin", CREATE_ALWAYS); }, ERROR_ALREADY_EXISTS},
        {"CloseHandle", closed, kSentinelError},
        {"CreateFile, open always, of a file that exists",
         [&] { return opened(L"a.bin", OPEN_ALWAYS); }, ERROR_ALREADY_EXISTS},
        {"CloseHandle", closed, kSentinelError},
        {"CreateFile, open always, of a new file", [&] { return opened(L"b.bin", OPEN_ALWAYS); },
         ERROR_SUCCESS},
        {"CloseHandle", closed, kSentinelError},
        {"CreateFile, open existing", [&] { return opened(L"b.bin", OPEN_EXISTING); },
         ERROR_SUCCESS},
        {"CloseHandle", closed, kSentinelError},
        {"CreateFile of a device",
         [&] {
             // Opening a device leaves the last error alone, unlike opening a file, which reports
             // success or an existing file. The handle goes into `file` so that the next case can
             // close it.
             file = Open(L"TST1:", GENERIC_READ, OPEN_EXISTING);
             return file != INVALID_HANDLE_VALUE;
         },
         kSentinelError},
        {"CloseHandle of the device", closed, kSentinelError},
    });
}

TEST_F(KernelLastErrors, EventThreadAndDeviceCallsAnswerEachFailureWithItsCode) {
    // Created as auto-reset (the first FALSE) and not signalled (the second); the waits in the
    // second list rely on both.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE device = Open(L"TST1:", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waits for the thread to end, so that its exit code is settled. The handle stays valid after
    // that, until it is closed.
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // A count of 1 covers just the real event, while a count of 2 brings in the handle that names
    // nothing. The same array thus serves the cases about the count, the wait for all and the bad
    // handle.
    HANDLE two[] = {event, kNoObject};
    DWORD exitCode = 0;
    // Starts at 55 to tell an untouched count from one that was written.
    DWORD returned = 55;
    char out[4] = {};
    // The order of checks differs between calls. SetThreadPriority with a bad handle and a
    // priority out of range reports the range, but GetExitCodeThread with a bad handle and no
    // place for the result reports the handle.
    ExpectEach({
        {"CreateEvent with a name",
         [] { return CreateEventW(nullptr, FALSE, FALSE, L"named") == nullptr; },
         ERROR_NOT_SUPPORTED},
        {"SetEvent of no event", [] { return SetEvent(kNoObject) == FALSE; }, ERROR_INVALID_HANDLE},
        {"SetEvent of a thread", [&] { return SetEvent(thread) == FALSE; }, ERROR_INVALID_HANDLE},
        {"ResetEvent of no event", [] { return ResetEvent(kNoObject) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"CloseHandle of no object", [] { return CloseHandle(kNoObject) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"CloseHandle of null", [] { return CloseHandle(nullptr) == FALSE; }, ERROR_INVALID_HANDLE},
        {"WaitForMultipleObjects of none",
         [&] { return WaitForMultipleObjects(0, two, FALSE, 0) == WAIT_FAILED; },
         ERROR_INVALID_PARAMETER},
        {"WaitForMultipleObjects without the handles",
         [] { return WaitForMultipleObjects(1, nullptr, FALSE, 0) == WAIT_FAILED; },
         ERROR_INVALID_PARAMETER},
        {"WaitForMultipleObjects for all",
         [&] { return WaitForMultipleObjects(1, two, TRUE, 0) == WAIT_FAILED; },
         ERROR_INVALID_PARAMETER},
        {"WaitForMultipleObjects with no object among them",
         [&] { return WaitForMultipleObjects(2, two, FALSE, 0) == WAIT_FAILED; },
         ERROR_INVALID_HANDLE},
        {"WaitForSingleObject of a device",
         [&] { return WaitForSingleObject(device, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
        {"CreateThread without a start",
         [] { return CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"CreateThread suspended",
         [] { return CreateThread(nullptr, 0, Nothing, nullptr, 4, nullptr) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"SetThreadPriority out of range", [] { return SetThreadPriority(kNoObject, 8) == FALSE; },
         ERROR_INVALID_PARAMETER},
        {"SetThreadPriority of no thread",
         [] { return SetThreadPriority(kNoObject, THREAD_PRIORITY_NORMAL) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"GetThreadPriority of an event",
         [&] { return GetThreadPriority(event) == THREAD_PRIORITY_ERROR_RETURN; },
         ERROR_INVALID_HANDLE},
        {"GetExitCodeThread of no thread",
         [&] { return GetExitCodeThread(kNoObject, &exitCode) == FALSE; }, ERROR_INVALID_HANDLE},
        {"GetExitCodeThread of no thread, nowhere to put it",
         [] { return GetExitCodeThread(kNoObject, nullptr) == FALSE; }, ERROR_INVALID_HANDLE},
        {"GetExitCodeThread with nowhere to put it",
         [&] { return GetExitCodeThread(thread, nullptr) == FALSE; }, ERROR_INVALID_PARAMETER},
        {"DeviceIoControl of no device",
         [&] {
             // A rejected handle leaves the returned count as it was, in contrast to ReadFile and
             // WriteFile, which set theirs to 0.
             return DeviceIoControl(kNoObject, 1, nullptr, 0, out, 4, &returned, nullptr) ==
                        FALSE &&
                    returned == 55; // left as it was
         },
         ERROR_INVALID_HANDLE},
        {"DeviceIoControl of an event",
         [&] { return DeviceIoControl(event, 1, nullptr, 0, out, 4, &returned, nullptr) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"HeapAlloc of no heap", [] { return HeapAlloc(kNoObject, 0, 4) == nullptr; },
         ERROR_INVALID_HANDLE},
        {"HeapFree of no heap", [] { return HeapFree(kNoObject, 0, nullptr) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"ExtEscape of no device context",
         [] { return ExtEscape(nullptr, 1, 0, nullptr, 0, nullptr) == 0; }, ERROR_INVALID_HANDLE},
    });
    // Successful calls, and a wait that times out, leave the sentinel. The order counts: SetEvent
    // signals the event, the first wait succeeds and resets it, and so the second wait with a
    // timeout of 0 gives WAIT_TIMEOUT.
    ExpectEach({
        {"SetEvent", [&] { return SetEvent(event) == TRUE; }, kSentinelError},
        {"WaitForSingleObject", [&] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; },
         kSentinelError},
        {"WaitForSingleObject that times out",
         [&] { return WaitForSingleObject(event, 0) == WAIT_TIMEOUT; }, kSentinelError},
        {"ResetEvent", [&] { return ResetEvent(event) == TRUE; }, kSentinelError},
        {"GetExitCodeThread",
         [&] { return GetExitCodeThread(thread, &exitCode) == TRUE && exitCode == 0; },
         kSentinelError},
        {"SetThreadPriority",
         [&] { return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) == TRUE; },
         kSentinelError},
        {"DeviceIoControl",
         [&] {
             // The count changes from 55 to 4, the size of the output buffer that was passed in.
             return DeviceIoControl(device, 1, nullptr, 0, out, 4, &returned, nullptr) == TRUE &&
                    returned == 4;
         },
         kSentinelError},
        {"CloseHandle of the thread", [&] { return CloseHandle(thread) == TRUE; }, kSentinelError},
    });
    // The thread's handle was closed by the last case above, so the event and the device are what
    // remains.
    EXPECT_EQ(CloseHandle(event), TRUE);
    EXPECT_EQ(CloseHandle(device), TRUE);
}

} // namespace
