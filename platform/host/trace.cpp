#include "platform/host/trace.h"

#include <cerrno>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/text/wide_format.h"

namespace host {

Trace& Trace::Instance() {
    static Trace* instance = new Trace();
    return *instance;
}

void Trace::Clear() {
    std::lock_guard guard(lock_);
    text_.clear();
}

void Trace::SetFile(std::FILE* file) {
    std::lock_guard guard(lock_);
    file_ = file;
    writeError_ = 0;
}

bool Trace::Flush() {
    std::lock_guard guard(lock_);
    if (file_ != nullptr && writeError_ == 0 && std::fflush(file_) != 0) {
        writeError_ = errno != 0 ? errno : EIO;
    }
    return writeError_ == 0;
}

int Trace::WriteError() const {
    std::lock_guard guard(lock_);
    return writeError_;
}

void Trace::Record(std::string_view body) {
    std::string line = std::to_string(Scheduler::Instance().Now());
    line += ' ';
    line += body;
    line += '\n';
    std::lock_guard guard(lock_);
    text_ += line;
    if (file_ != nullptr && writeError_ == 0 &&
        std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
        writeError_ = errno != 0 ? errno : EIO;
    }
}

std::string Trace::Text() const {
    std::lock_guard guard(lock_);
    return text_;
}

std::vector<std::string> Trace::Lines() const {
    std::vector<std::string> lines;
    const std::string text = Text();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return "-";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string HexBytes(const void* data, std::size_t size) {
    if (data == nullptr) {
        return "-";
    }
    return HexBytes(std::span(static_cast<const std::uint8_t*>(data), size));
}

std::string Quoted(std::string_view utf8) {
    return '"' + CEscape(utf8) + '"';
}

} // namespace host
