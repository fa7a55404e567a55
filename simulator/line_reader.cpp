/*
 * Reads text from several kinds of holder through one interface and cuts it into lines. Each
 * source hands out pieces of up to 64 KiB, and an empty piece means the end. LineReader::Next
 * searches the current piece for a newline, carries an unfinished line over to the next piece, and
 * keeps the counts from which Consumed and Taken work out byte positions.
 */
#include "simulator/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/trace.h"

namespace sim {

namespace {

// How much one read takes: a long text is read a piece at a time, never held whole.
constexpr std::size_t kPiece = 64 * 1024;

// The view shrinks from the front with each piece. Once it is empty, Read goes on returning empty
// strings.
class String final : public TextSource {
public:
    explicit String(std::string_view text) : text_(text) {}
    std::string Read() override {
        const std::string_view piece = text_.substr(0, kPiece);
        text_.remove_prefix(piece.size());
        return std::string(piece);
    }

private:
    std::string_view text_;
};

// The flag `owned` decides whether the destructor closes the descriptor: FileSource passes true
// for the file it opened, while DescriptorSource leaves closing to its caller.
class Descriptor : public TextSource {
public:
    explicit Descriptor(int descriptor, bool owned = false)
        : descriptor_(descriptor), owned_(owned) {}
    ~Descriptor() override {
        if (owned_ && descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    std::string Read() override {
        std::string piece(kPiece, '\0');
        ssize_t got = 0;
        // A signal that arrives before any data makes read fail with EINTR; without the retry that
        // would look like the end of the text.
        do {
            got = ::read(descriptor_, piece.data(), piece.size());
        } while (got < 0 && errno == EINTR);
        piece.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return piece;
    }

private:
    int descriptor_;
    bool owned_;
};

class Stream final : public TextSource {
public:
    explicit Stream(std::istream& in) : in_(in) {}
    std::string Read() override {
        std::string piece(kPiece, '\0');
        in_.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // A last, short block puts the stream in a failed state, yet gcount still tells how many
        // bytes arrived, so they are not lost.
        piece.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
        return piece;
    }

private:
    std::istream& in_;
};

// The end is fixed at construction, so records added while the text is being read do not extend
// it. The default npos is cut down to the size at that moment.
class Kept final : public TextSource {
public:
    Kept(KeptText text, std::size_t from, std::size_t to) : text_(text), at_(from) {
        const std::size_t end = text == KeptText::Trace ? host::Trace::Instance().Size()
                                                        : host::DebugLog::Instance().End().bytes;
        end_ = std::min(to, end);
    }
    std::string Read() override {
        if (at_ >= end_) {
            return std::string();
        }
        const std::size_t most = std::min(kPiece, end_ - at_);
        std::string piece = text_ == KeptText::Trace
                                ? host::Trace::Instance().TextFrom(at_, most)
                                : host::DebugLog::Instance().TextFrom(at_, most);
        // Moves on by what came back, not by what was asked for, so a shorter piece skips nothing.
        at_ += piece.size();
        return piece;
    }

private:
    KeptText text_;
    std::size_t at_;
    std::size_t end_;
};

} // namespace

std::unique_ptr<TextSource> StringSource(std::string_view text) {
    return std::make_unique<String>(text);
}

std::unique_ptr<TextSource> DescriptorSource(int descriptor) {
    return std::make_unique<Descriptor>(descriptor);
}

std::unique_ptr<TextSource> FileSource(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::make_unique<Descriptor>(descriptor, true);
}

std::unique_ptr<TextSource> StreamSource(std::istream& in) {
    return std::make_unique<Stream>(in);
}

std::unique_ptr<TextSource> KeptSource(KeptText text, std::size_t from, std::size_t to) {
    return std::make_unique<Kept>(text, from, to);
}

LineReader::LineReader(std::unique_ptr<TextSource> source, bool keepCarriageReturn, End end)
    : source_(std::move(source)), keepCarriageReturn_(keepCarriageReturn), end_(end) {}

LineReader::LineReader() : LineReader(nullptr) {}

// There is one slot: a second line put back before Next is called replaces the first. The byte and
// line counts stay as they were.
void LineReader::PutBack(std::string line) {
    putBack_ = std::move(line);
}

std::optional<std::string> LineReader::Next() {
    if (putBack_) {
        std::optional<std::string> line = std::move(putBack_);
        // An optional that was moved from still holds a value, so without the reset Next would
        // hand out a line from it again.
        putBack_.reset();
        return line;
    }
    for (;;) {
        const std::size_t end = piece_.find('\n', start_);
        if (end != std::string::npos) {
            // With pieces "ab" and "c\nd", "ab" was carried over, "c" is added to it, and start_
            // becomes 2, where "d" begins.
            std::string line = std::move(carried_);
            carried_.clear();
            line.append(piece_, start_, end - start_);
            start_ = end + 1;
            ++lines_;
            // Checked on the joined line, so a carriage return that ended one piece is still
            // removed when its newline opens the next.
            if (!keepCarriageReturn_ && !line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        // The rest of the piece must be saved before the next read replaces it.
        carried_.append(piece_, start_);
        piece_ = source_ != nullptr ? source_->Read() : std::string();
        start_ = 0;
        read_ += piece_.size();
        if (piece_.empty()) {
            // The end of the source: the end of a last line without its end, unless more may
            // come after it.
            if (carried_.empty() || end_ == End::MoreMayCome) {
                // With MoreMayCome the started line stays in carried_, and a later call asks the
                // source again and goes on from there.
                return std::nullopt;
            }
            std::string line = std::move(carried_);
            carried_.clear();
            // Taken before the carriage return is dropped, because it counts source bytes. For
            // "a\nbc" read to its end, read_ is 4 and unended_ is 2, so Consumed gives 2 and Taken
            // gives 4.
            unended_ = line.size();
            ++lines_;
            if (!keepCarriageReturn_ && !line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
    }
}

} // namespace sim
