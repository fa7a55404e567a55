// Text read a line at a time, whatever holds it: a string, an open file, a stream, or the
// trace and log this run keeps. Each line comes without its end and, unless asked to keep it,
// without the carriage return before it (a CE line ends "\r\n"); a last line without its end
// comes too. This is the one place where text is cut into lines.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Where a LineReader's text comes from, a piece at a time.
class TextSource {
public:
    virtual ~TextSource() = default;
    // The next piece; empty at the end.
    virtual std::string Read() = 0;
};

// A text in memory, which must outlive the source.
std::unique_ptr<TextSource> StringSource(std::string_view text);
// An open file, from where it stands, read a block at a time (not owned, not closed).
std::unique_ptr<TextSource> DescriptorSource(int descriptor);
// A file opened by name (owned); nothing when it cannot be opened.
std::unique_ptr<TextSource> FileSource(const std::string& path);
// A stream, which must outlive the source.
std::unique_ptr<TextSource> StreamSource(std::istream& in);
// What the run keeps of its trace or its log (host::Trace, host::DebugLog), from byte `from`
// to byte `to` (npos: to the end as it is when the source is made).
enum class KeptText { Trace, Log };
std::unique_ptr<TextSource> KeptSource(KeptText text, std::size_t from,
                                       std::size_t to = std::string::npos);

class LineReader {
public:
    // Whether the source's end is the text's end, or only where it stands now: then a line
    // not yet ended is held until more comes (a log being written).
    enum class End { Final, MoreMayCome };

    explicit LineReader(std::unique_ptr<TextSource> source, bool keepCarriageReturn = false,
                        End end = End::Final);
    // No text: no lines.
    LineReader();

    // The next line; nothing after the last.
    std::optional<std::string> Next();
    // `line` comes again before the lines still to come.
    void PutBack(std::string line);
    // The bytes of the source up to the end of the last line handed out whole (a last line
    // without its end is not counted).
    std::size_t Consumed() const {
        return read_ - carried_.size() - (piece_.size() - start_) - unended_;
    }
    // The bytes of the source up to the end of the last line handed out, ended or not, and how
    // many lines were handed out (a line put back is not counted again).
    std::size_t Taken() const { return Consumed() + unended_; }
    int LinesTaken() const { return lines_; }

private:
    std::unique_ptr<TextSource> source_;
    bool keepCarriageReturn_;
    End end_;
    std::string piece_;       // the last piece read
    std::size_t start_ = 0;   // in piece_: the start of the next line
    std::string carried_;     // the start of a line that goes on in the next piece
    std::size_t read_ = 0;    // the bytes read from the source
    std::size_t unended_ = 0; // the bytes of a last line handed out without its end
    int lines_ = 0;
    std::optional<std::string> putBack_;
};

} // namespace sim
