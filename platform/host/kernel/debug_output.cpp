/*
 * Collects debug text in one process-wide log and passes each write on to the trace, the kept
 * text, an observer and an optional file. NKDbgPrintfW formats wide text, converts it to UTF-8 and
 * hands it to the log, while the wsprintf pair fills the caller's buffer and leaves the log alone.
 * One mutex guards all the log's state, so the accessors see a write either whole or not at all.
 */
#include "platform/host/kernel/debug_output.h"

#include <cerrno>
#include <cwchar>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"

namespace host {

DebugLog& DebugLog::Instance() {
    // The instance is never deleted, so code that still logs while the process exits finds it
    // alive.
    static DebugLog* instance = new DebugLog();
    return *instance;
}

// The file, its failure state and the keep setting stay as they are; only the kept text and the
// observer go.
void DebugLog::Clear() {
    std::lock_guard guard(lock_);
    kept_.Clear();
    observer_ = nullptr;
}

void DebugLog::SetFile(std::FILE* file) {
    std::lock_guard guard(lock_);
    file_ = file;
    // A failure belongs to the file it happened on. Left set, it would keep Write from ever using
    // the new file.
    failed_ = false;
    error_ = 0;
}

void DebugLog::SetKeep(bool keep) {
    std::lock_guard guard(lock_);
    keep_ = keep;
    if (!keep) {
        kept_.Clear();
    }
}

bool DebugLog::WriteFailed() const {
    std::lock_guard guard(lock_);
    return failed_;
}

int DebugLog::WriteError() const {
    std::lock_guard guard(lock_);
    return error_;
}

void DebugLog::Write(std::string_view utf8) {
    // The trace record and the log line are written under one lock so that both streams keep
    // the same order when several threads write.
    std::lock_guard guard(lock_);
    if (Tracing()) {
        Trace::Instance().Record("debug " + Quoted(utf8));
    }
    if (keep_) {
        kept_.Append(utf8);
    }
    if (observer_) {
        observer_(utf8);
    }
    // Line by line, so that a reader following the file sees each line whole as it comes.
    if (file_ != nullptr && !failed_ &&
        (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size() ||
         std::fflush(file_) != 0)) {
        // The first failure latches: later writes skip the file until SetFile is called, while
        // trace, kept text and observer go on. EIO stands in for an errno of 0, so WriteError is
        // nonzero whenever WriteFailed is true.
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
}

std::string DebugLog::Text() const {
    std::lock_guard guard(lock_);
    return kept_.Read(0);
}

std::string DebugLog::TextFrom(std::size_t offset, std::size_t most) const {
    std::lock_guard guard(lock_);
    return kept_.Read(offset, most);
}

TextPosition DebugLog::End() const {
    std::lock_guard guard(lock_);
    return kept_.End();
}

std::size_t DebugLog::KeptMemoryBytes() const {
    std::lock_guard guard(lock_);
    return kept_.MemoryBytes();
}

std::size_t DebugLog::KeptFileBytes() const {
    std::lock_guard guard(lock_);
    return kept_.FileBytes();
}

int DebugLog::AddReader(std::size_t offset) {
    std::lock_guard guard(lock_);
    return kept_.AddReader(offset);
}

void DebugLog::MoveReader(int reader, std::size_t offset) {
    std::lock_guard guard(lock_);
    kept_.MoveReader(reader, offset);
}

void DebugLog::RemoveReader(int reader) {
    std::lock_guard guard(lock_);
    kept_.RemoveReader(reader);
}

void DebugLog::SetObserver(std::function<void(std::string_view)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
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
    // A result of 2000 characters is cut to 1023, which with the terminator makes 1024; the return
    // value is then 1023.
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
