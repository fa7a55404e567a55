// FFmpeg's own log, kept for the one line that says why a source did not open.
//
// FFmpeg writes nothing to standard error: the process's FFmpeg log handler (installed once, by
// InstallFfmpegLog) drops every line except, on a thread that is capturing, the lines logged at
// error level or worse. A source that fails to open then shows FFmpeg's last such line beside its
// own reason ("Invalid argument (FFmpeg: No such filter: 'foo')").
#pragma once

#include <string>

namespace host {

void InstallFfmpegLog();

// Captures on the thread that makes it, for as long as it lives; of nested captures, the
// innermost takes the lines.
class FfmpegLogCapture {
public:
    FfmpegLogCapture();
    ~FfmpegLogCapture();
    FfmpegLogCapture(const FfmpegLogCapture&) = delete;
    FfmpegLogCapture& operator=(const FfmpegLogCapture&) = delete;

    // FFmpeg's last error line on this thread since the capture began, on one line; empty if
    // it logged none.
    std::string LastError() const;
    // `reason` with FFmpeg's last error line after it, when there is one that says more.
    std::string Explain(const std::string& reason) const;

    // For the log handler: a piece of an error line.
    void Add(const char* text);

private:
    FfmpegLogCapture* outer_;
    std::string partial_; // the line being logged, until its newline
    std::string last_;
};

} // namespace host
