// The one line reader: lines cut the same whatever the pieces the text comes in, the carriage
// return dropped unless it is kept, a last line without its end, what was consumed whole, and
// a text still being written holding its unended line until more comes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simulator/line_reader.h"

namespace {

// A text handed out in pieces of `size` bytes.
class Pieces final : public sim::TextSource {
public:
    Pieces(std::string text, std::size_t size) : text_(std::move(text)), size_(size) {}
    std::string Read() override {
        std::string piece = text_.substr(at_, size_);
        at_ += piece.size();
        return piece;
    }

private:
    std::string text_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::vector<std::string> All(sim::LineReader& reader) {
    std::vector<std::string> lines;
    while (auto line = reader.Next()) {
        lines.push_back(*line);
    }
    return lines;
}

TEST(LineReader, CutsTheSameLinesWhateverThePieces) {
    const struct {
        std::string text;
        bool keepReturn;
        std::vector<std::string> lines;
        std::size_t consumed; // the bytes of the whole lines
    } cases[] = {
        {"a\nbb\r\nccc", false, {"a", "bb", "ccc"}, 6},
        {"a\nbb\r\nccc", true, {"a", "bb\r", "ccc"}, 6},
        {"\n\n", false, {"", ""}, 2},
        {"one line without its end\r", false, {"one line without its end"}, 0},
        {"", false, {}, 0},
        {std::string(200000, 'x') + "\nend\n", false, {std::string(200000, 'x'), "end"}, 200005},
    };
    for (const auto& c : cases) {
        for (std::size_t size : {1u, 2u, 3u, 7u, 65536u}) {
            SCOPED_TRACE(c.text.substr(0, 20) + " in pieces of " + std::to_string(size));
            sim::LineReader reader(std::make_unique<Pieces>(c.text, size), c.keepReturn);
            EXPECT_EQ(All(reader), c.lines);
            EXPECT_EQ(reader.Consumed(), c.consumed);
        }
    }
    sim::LineReader string(sim::StringSource("x\ny\n"));
    ASSERT_EQ(string.Next(), std::optional<std::string>("x"));
    string.PutBack("again");
    EXPECT_EQ(All(string), (std::vector<std::string>{"again", "y"}));
    sim::LineReader none;
    EXPECT_EQ(none.Next(), std::nullopt);
}

// A text that grows: each look takes what has come since.
class Growing final : public sim::TextSource {
public:
    explicit Growing(std::string& text) : text_(text) {}
    std::string Read() override {
        std::string piece;
        piece.swap(text_);
        return piece;
    }

private:
    std::string& text_;
};

TEST(LineReader, ATextStillBeingWrittenHoldsItsUnendedLineUntilItEnds) {
    std::string written;
    sim::LineReader reader(std::make_unique<Growing>(written), false,
                           sim::LineReader::End::MoreMayCome);
    written = "first\nsec";
    EXPECT_EQ(All(reader), (std::vector<std::string>{"first"}));
    written = "ond\r";
    EXPECT_EQ(All(reader), (std::vector<std::string>{}));
    written = "\nthird\n";
    EXPECT_EQ(All(reader), (std::vector<std::string>{"second", "third"}));
}

} // namespace
