/*
 * Keeps FFmpeg's error messages off standard error and uses them to explain a failure. The
 * installed callback passes each message to the capture active on the calling thread and drops it
 * when there is none. A capture joins the pieces into lines and remembers the last one that is not
 * blank, which Explain appends to the caller's reason.
 */
#include "platform/host/devices/ffmpeg_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace host {

namespace {

// Longer lines (a graph quoted whole, say) are cut here.
constexpr std::size_t kMaxLineBytes = 300;

// Per thread: what FFmpeg logs on another thread does not reach this capture.
thread_local FfmpegLogCapture* capturing = nullptr;

// FFmpeg's log callback: its format comes with its arguments, as vprintf's.
__attribute__((format(printf, 3, 0))) void Handler(void*, int level, const char* format,
                                                   va_list arguments) {
    // Lower levels are more severe, so fatal messages pass too.
    if (level > AV_LOG_ERROR || capturing == nullptr) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    capturing->Add(text);
}

// One line of text: control characters as spaces, no space at either end, cut when long.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        line.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
    }
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    line = line.substr(first, line.find_last_not_of(' ') + 1 - first);
    if (line.size() > kMaxLineBytes) {
        line.resize(kMaxLineBytes);
        line += "...";
    }
    return line;
}

} // namespace

void InstallFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(Handler);
    });
}

// Captures nest, so they must be destroyed on the same thread in reverse order of creation.
FfmpegLogCapture::FfmpegLogCapture() : outer_(capturing) {
    capturing = this;
}

FfmpegLogCapture::~FfmpegLogCapture() {
    capturing = outer_;
}

void FfmpegLogCapture::Add(const char* text) {
    // A line may come in pieces: "ab", then "c\n", is kept as "abc".
    partial_ += text;
    for (std::size_t end = partial_.find('\n'); end != std::string::npos;
         end = partial_.find('\n')) {
        const std::string line = OneLine(partial_.substr(0, end));
        if (!line.empty()) {
            last_ = line;
        }
        partial_.erase(0, end + 1);
    }
}

std::string FfmpegLogCapture::LastError() const {
    // Text still without its newline is newer than `last_`, so it wins unless blank.
    const std::string unfinished = OneLine(partial_);
    return unfinished.empty() ? last_ : unfinished;
}

std::string FfmpegLogCapture::Explain(const std::string& reason) const {
    const std::string line = LastError();
    if (line.empty() || line == reason) {
        return reason;
    }
    return reason + " (FFmpeg: " + line + ")";
}

} // namespace host
