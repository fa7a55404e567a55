// The trace records: exact bytes of what crossed to a driver, in order with the debug lines.
#include <gtest/gtest.h>

#include "platform/display_escape.h"
#include "platform/file_io.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

class TraceRecords : public test::SimulatedPlatform {};

TEST_F(TraceRecords, DeviceRequestsEscapesAndDebugLinesAppearInOrderWithTheirBytes) {
    // A device that takes any request, so that the record shows the service, not a driver.
    host::DeviceRegistry::Instance().Install(
        std::make_unique<host::StreamDriver>("TST1:", "bench"));
    HANDLE camera =
        CreateFileW(L"TST1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(camera, INVALID_HANDLE_VALUE);
    // The simulated clock moves only through these sleeps: 3 after this one, which stamps both
    // ioctl records, and 3 + 2 = 5 after the next, which stamps everything from the escape on.
    Sleep(3);
    const BYTE input[] = {0x01, 0x00, 0xab, 0xff};
    BYTE output[4] = {9, 9, 9, 9};
    // The output starts as four 9s while the record expects ret=00000000, so the trace must show
    // the bytes after the driver has answered. Bytes are written as two hex digits each, in memory
    // order.
    EXPECT_TRUE(DeviceIoControl(camera, 0x220850, const_cast<BYTE*>(input), sizeof input, output,
                                sizeof output, nullptr, nullptr));
    // With null buffers of length zero the record shows a dash for the bytes, not an empty field.
    EXPECT_TRUE(DeviceIoControl(camera, 0x22084c, nullptr, 0, nullptr, 0, nullptr, nullptr));
    Sleep(2);
    HDC screen = GetDC(nullptr);
    const DWORD flag = 1;
    // The value 1 is passed as its four bytes, lowest first, hence in=01000000; the 1 after the
    // arrow is ExtEscape's result.
    EXPECT_EQ(ExtEscape(screen, 100018, 4, reinterpret_cast<LPCSTR>(&flag), 0, nullptr), 1);
    ReleaseDC(nullptr, screen);
    NKDbgPrintfW(L"DDrawInit successful\r\n");
    // Quotes, tab and line ends are escaped in the trace, which keeps a record on one line, while
    // Log() holds the text as it was printed.
    NKDbgPrintfW(L"%s \"%d\"\t%%\n", L"quote", 5);
    CloseHandle(camera);
    const std::vector<std::string> expected = {
        "0 open \"TST1:\" ok",
        "3 ioctl \"TST1:\" 0x220850 in=0100abff out=4 -> ok ret=00000000",
        "3 ioctl \"TST1:\" 0x22084c in=- out=0 -> ok ret=-",
        "5 escape 100018 DISPLAY_SET_BACKLIGHT in=01000000 out=0 -> 1 ret=-",
        "5 debug \"DDrawInit successful\\r\\n\"",
        "5 debug \"quote \\\"5\\\"\\t%\\n\"",
        "5 close \"TST1:\"",
    };
    EXPECT_EQ(TraceLines(), expected);
    EXPECT_EQ(Log(), "DDrawInit successful\r\nquote \"5\"\t%\n");
}

TEST_F(TraceRecords, AbsentAndUnknownDevicesFailToOpenAndAreTraced) {
    host::DeviceRegistry::Instance().FindSettings("camera")->Find("present")->set(0);
    EXPECT_EQ(CreateFileW(L"CAM1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The error is checked before the next open, which fails too and could replace it.
    EXPECT_EQ(GetLastError(), ERROR_DEV_NOT_EXIST);
    EXPECT_EQ(CreateFileW(L"XYZ9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    HANDLE audio = CreateFileW(L"wav1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(audio, INVALID_HANDLE_VALUE) << "device names ignore case";
    CloseHandle(audio);
    EXPECT_EQ(test::TraceBodies(),
              (std::vector<std::string>{"open \"CAM1:\" fail", "open \"XYZ9:\" fail",
                                        "open \"WAV1:\" ok", "close \"WAV1:\""}));
}

TEST_F(TraceRecords, WsprintfSharesTheFormatterAndStopsAtItsLimit) {
    WCHAR buffer[WSPRINTF_MAX_CHARS + 8];
    // A lone percent sign at the end of the format is printed as itself, so 50 gives three
    // characters.
    EXPECT_EQ(wsprintfW(buffer, L"%d%", 50), 3);
    EXPECT_STREQ(buffer, L"50%");
    EXPECT_EQ(wsprintfW(buffer, L"%.3f", 0.25), 5);
    EXPECT_STREQ(buffer, L"0.250");
    std::wstring longText(2000, L'x');
    // The result leaves out the terminator: 2000 characters are cut to one below the limit, and
    // the terminator takes the last place.
    EXPECT_EQ(wsprintfW(buffer, L"%s", longText.c_str()), WSPRINTF_MAX_CHARS - 1);
    EXPECT_EQ(buffer[WSPRINTF_MAX_CHARS - 1], L'\0');
}

TEST_F(TraceRecords, ObserverSeesEveryRecordEvenWithNothingKeptOrWritten) {
    auto& trace = host::Trace::Instance();
    trace.SetKeep(false);
    EXPECT_FALSE(trace.Enabled());
    std::vector<std::string> seen;
    // The observer holds a reference to the local vector, so it has to be taken off before the
    // test ends. Each view is copied into a string to last beyond the call.
    trace.SetObserver([&seen](std::string_view record) { seen.emplace_back(record); });
    EXPECT_TRUE(trace.Enabled());
    Sleep(7);
    NKDbgPrintfW(L"seen\r\n");
    trace.SetObserver(nullptr);
    NKDbgPrintfW(L"not seen\r\n");
    EXPECT_FALSE(trace.Enabled());
    EXPECT_EQ(seen, (std::vector<std::string>{"7 debug \"seen\\r\\n\""}));
    // The trace is one shared instance, so keeping is switched on again for whatever uses it next.
    trace.SetKeep(true);
}

} // namespace
