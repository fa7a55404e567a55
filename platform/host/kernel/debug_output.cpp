#include "platform/host/kernel/debug_output.h"

#include <cerrno>
#include <cwchar>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"

namespace host {

DebugLog& DebugLog::Instance() {
    static DebugLog* instance = new DebugLog();
    return *instance;
}

void DebugLog::Clear() {
    std::lock_guard guard(lock_);
    text_.clear();
}

void DebugLog::SetFile(std::FILE* file) {
    std::lock_guard guard(lock_);
    file_ = file;
    writeError_ = 0;
}

int DebugLog::WriteError() const {
    std::lock_guard guard(lock_);
    return writeError_;
}

void DebugLog::Write(std::string_view utf8) {
    // The trace record and the log line are written under one lock so that both streams keep
    // the same order when several threads write.
    std::lock_guard guard(lock_);
    Trace::Instance().Record("debug " + Quoted(utf8));
    text_ += utf8;
    // Each line goes out at once, so a failure shows at the line that met it.
    if (file_ != nullptr && writeError_ == 0 &&
        (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size() ||
         std::fflush(file_) != 0)) {
        writeError_ = errno != 0 ? errno : EIO;
    }
}

std::string DebugLog::Text() const {
    std::lock_guard guard(lock_);
    return text_;
}

} // namespace host

void NKDbgPrintfW(LPCWSTR format, ...) {
    if (format == nullptr) {
        return;
    }
    std::wstring text;
    va_list args;
    va_start(args, format);
    host::FormatWide(text, format, args);
    va_end(args);
    host::DebugLog::Instance().Write(host::ToUtf8(text));
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
    if (buffer == nullptr || format == nullptr) {
        return 0;
    }
    std::wstring text;
    host::FormatWide(text, format, args);
    if (text.size() > static_cast<std::size_t>(WSPRINTF_MAX_CHARS - 1)) {
        text.resize(WSPRINTF_MAX_CHARS - 1);
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    const int written = wvsprintfW(buffer, format, args);
    va_end(args);
    return written;
}
