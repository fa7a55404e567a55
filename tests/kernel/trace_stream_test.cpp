// The trace as a stream: kept in memory only when wanted, written to its file in whole lines
// (each at once on the real clock, through the bounded buffer on the simulated one), and a
// failed write reported.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;
using host::Trace;

// Drives the trace and the debug log, both process-wide singletons, and compares what they keep in
// memory with what reaches a real file. The file is read back through a separate stream while the
// trace still has it open, so only bytes that have really left the buffers are seen. Records carry
// the clock's time in front, which is 0 throughout on the simulated clock and so allows exact
// comparison. Because the singletons outlive each test, a file must be detached from them before
// it is closed.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test body stays the controller: the records come from it, outside the phone's threads.
test::PhoneStart Controller(ClockMode mode) {
    return {mode, IdlePolicy::ReturnToController, nullptr};
}

class TraceStream : public test::SimulatedPlatform {
protected:
    TraceStream() : SimulatedPlatform(Controller(ClockMode::Simulated)) {}
    void TearDown() override {
        Trace::Instance().SetFile(nullptr);
        Trace::Instance().SetKeep(true);
        host::DebugLog::Instance().SetFile(nullptr);
        host::DebugLog::Instance().SetKeep(true);
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        std::remove(path_.c_str());
        SimulatedPlatform::TearDown();
    }
    void Open(ClockMode mode) {
        Restart(Controller(mode));
        file_ = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file_, nullptr);
        Trace::Instance().SetFile(file_);
    }
    // One file per test process: ctest runs these tests side by side.
    std::string path_ =
        ::testing::TempDir() + "quorvix-trace-stream-" + std::to_string(::getpid()) + ".txt";
    std::FILE* file_ = nullptr;
};

TEST_F(TraceStream, NothingIsKeptOrFormattedWhenNobodyWantsTheRecords) {
    Trace& trace = Trace::Instance();
    trace.Record("kept");
    EXPECT_TRUE(trace.Enabled());
    trace.SetKeep(false);
    EXPECT_FALSE(trace.Enabled()) << "no file and nothing kept";
    EXPECT_EQ(trace.Text(), "") << "turning keeping off forgets what was kept";
    trace.Record("dropped");
    host::DebugLog::Instance().SetKeep(false);
    host::DebugLog::Instance().Write("a line nobody reads\n");
    EXPECT_EQ(host::DebugLog::Instance().Text(), "");
    trace.SetKeep(true);
    trace.Record("kept again");
    EXPECT_EQ(trace.Text(), "0 kept again\n");
}

TEST_F(TraceStream, OnTheRealClockEveryRecordIsInTheFileAsSoonAsItIsMade) {
    Open(ClockMode::Real);
    Trace& trace = Trace::Instance();
    // With keeping off, the attached file is the only reason left to format records.
    trace.SetKeep(false);
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        trace.Record("record " + std::to_string(i));
        const std::string text = FileText(path_);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "whole lines only";
        expected = "record " + std::to_string(i) + "\n";
        // Only the end of the text is compared, because the real time in front of each record
        // cannot be known beforehand.
        EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), i + 1);
    }
    EXPECT_TRUE(trace.Flush());
}

TEST_F(TraceStream, OnTheSimulatedClockWholeLinesLeaveTheBoundedBuffer) {
    Open(ClockMode::Simulated);
    Trace& trace = Trace::Instance();
    trace.SetKeep(false);
    trace.Record("first");
    trace.Record("second");
    // The same read on the real clock would already show both lines.
    EXPECT_EQ(FileText(path_), "") << "still in the buffer";
    EXPECT_TRUE(trace.Flush());
    EXPECT_EQ(FileText(path_), "0 first\n0 second\n");
    // Far more than the buffer holds: the file grows in whole lines, never more than a buffer
    // behind, and holds every record, in order, after the flush.
    const std::string body(97, 'x');
    std::string all = "0 first\n0 second\n";
    // Each line is 101 bytes plus the digits of its number, so the loop adds about 314,000 bytes.
    for (int i = 0; i < 3000; ++i) {
        const std::string record = std::to_string(i) + " " + body;
        trace.Record(record);
        all += "0 " + record + "\n";
        // Looks at the file after every 500 records, first at i = 499, without flushing, to catch
        // it partway through.
        if (i % 500 == 499) {
            const std::string text = FileText(path_);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n');
            EXPECT_EQ(all.compare(0, text.size(), text), 0) << "a prefix of the records";
            // The difference is what still waits in memory, and it may not exceed one buffer.
            EXPECT_LE(all.size() - text.size(), Trace::kBufferBytes);
        }
    }
    EXPECT_TRUE(trace.Flush());
    EXPECT_EQ(FileText(path_), all);
}

// A file that fills up part-way through a write (the size limit stands for a full disk: the
// write takes what fits, the next one fails) keeps the whole records before the cut and nothing
// of the record cut short; the failure is reported as for any failed write.
TEST_F(TraceStream, AFileThatFillsUpMidRecordKeepsOnlyTheWholeRecordsBeforeIt) {
    constexpr rlim_t kRoom = 50;
    for (ClockMode mode : {ClockMode::Real, ClockMode::Simulated}) {
        SCOPED_TRACE(mode == ClockMode::Real ? "real clock" : "simulated clock");
        Open(mode);
        Trace& trace = Trace::Instance();
        trace.SetKeep(false);
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto quiet = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the signal
        rlimit limited = before;
        limited.rlim_cur = kRoom;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // 21 bytes a record: the third one crosses the 50 bytes the file has room for.
        for (int i = 0; i < 4; ++i) {
            trace.Record("record number " + std::to_string(i) + "..");
        }
        const bool flushed = trace.Flush();
        const int error = trace.WriteError();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        std::signal(SIGXFSZ, quiet);
        EXPECT_FALSE(flushed);
        EXPECT_EQ(error, EFBIG);
        // The clock's stamp before each record: 0 on the simulated clock, a few ms on the real.
        const std::string text = FileText(path_);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << text;
        std::istringstream lines(text);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            const std::string record = " record number " + std::to_string(count++) + "..";
            EXPECT_TRUE(line.ends_with(record)) << line;
        }
        EXPECT_EQ(count, 2) << text;
        trace.SetFile(nullptr);
        std::fclose(file_);
        file_ = nullptr;
    }
}

TEST_F(TraceStream, AFailedWriteIsReportedAndLaterRecordsAreDropped) {
    for (ClockMode mode : {ClockMode::Real, ClockMode::Simulated}) {
        Restart(Controller(mode));
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        Trace& trace = Trace::Instance();
        trace.SetKeep(false);
        trace.SetFile(full);
        EXPECT_FALSE(trace.WriteFailed());
        trace.Record("lost");
        trace.Record("lost too");
        EXPECT_FALSE(trace.Flush());
        EXPECT_TRUE(trace.WriteFailed());
        EXPECT_EQ(trace.WriteError(), ENOSPC);
        trace.SetFile(nullptr);
        EXPECT_FALSE(trace.WriteFailed()) << "a new file starts without the old failure";
        std::fclose(full);

        full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        auto& log = host::DebugLog::Instance();
        log.SetFile(full);
        log.Write("lost\n");
        EXPECT_TRUE(log.WriteFailed());
        EXPECT_EQ(log.WriteError(), ENOSPC);
        log.SetFile(nullptr);
        std::fclose(full);
    }
}

} // namespace
