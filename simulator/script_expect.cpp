/*
 * Parses an `expect` line into an Expectation, or returns a message that says what was expected.
 * ParseExpectLine reads an optional `no`, `within` or `count`, then branches on the word that
 * names the source; pictures and sounds go on to their own parsers, which take the index of that
 * word and walk the rest from left to right. Free text is cut from the line itself by
 * RestAfterWords, while the other parts come from the split words. The result is gathered in a
 * local Expectation that reaches the caller only when the whole line is good.
 */
#include "simulator/script_expect.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/host/drivers/settings.h"
#include "simulator/folder_names.h"
#include "simulator/options.h"
#include "simulator/picture_verdict.h"

namespace sim {

namespace {

constexpr const char* kUsage =
    "expected 'expect [no|within MS|count N] log|trace TEXT', 'expect [no] file NAME [BYTES]', "
    "'expect screen FILE.png [at X Y W H] [within N]', 'expect pixel X Y #RRGGBB [within N]', "
    "'expect wave FILE CHECK' or 'expect pcm FILE RATE CHANNELS BITS CHECK'";

// What `expect wave` and `expect pcm` check of a sound file.
constexpr const char* kSoundUsage = "format RATE CHANNELS BITS, length MS [within MS], tone HZ "
                                    "[within HZ], level DBFS [within DB], silence or counter";

// The same blanks as SplitWords uses in script.cpp. RestAfterWords counts words with it, so the
// two must agree or the text would start at the wrong word.
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Accepts 0 to `max`, both included. Negative values are refused before the cast, which would turn
// them into huge unsigned ones.
std::optional<std::uint64_t> Number(const std::string& word, std::int64_t max) {
    const auto value = host::ParseInteger(word);
    if (!value || *value < 0 || *value > max) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*value);
}

// A number of a picture's line, from `least` to `most`.
std::optional<std::string> PictureNumber(const std::vector<std::string>& words, std::size_t at,
                                         const char* what, int least, int most, int& value) {
    // A missing word fails like a bad one, so callers may pass an index past the end; the message
    // then leaves out the "not '...'" part. `value` is written only on success.
    const auto parsed = at < words.size() ? host::ParseInteger(words[at]) : std::nullopt;
    if (!parsed || *parsed < least || *parsed > most) {
        return std::string("expected ") + what + " (" + std::to_string(least) + " to " +
               std::to_string(most) + ")" +
               (at < words.size() ? ", not '" + words[at] + "'" : std::string());
    }
    value = static_cast<int>(*parsed);
    return std::nullopt;
}

// "screen FILE.png [at X Y W H] [within N]" or "pixel X Y #RRGGBB [within N]", from words[at].
std::optional<std::string> ParsePicture(const std::vector<std::string>& words, std::size_t at,
                                        Expectation& expectation) {
    Expectation::Picture& picture = expectation.picture;
    // `next` is the first word not yet used. Each part that is read moves it on, and whatever is
    // left at the end is an error.
    std::size_t next = at + 1;
    if (words[at] == "screen") {
        expectation.source = Expectation::Source::Screen;
        if (next >= words.size() || !NamesPng(words[next])) {
            return "expected 'expect screen FILE.png [at X Y W H] [within N]'" +
                   (next < words.size() ? ", not '" + words[next] + "'" : std::string());
        }
        picture.reference = words[next++];
        if (const auto problem = FolderNameProblem(picture.reference)) {
            return "expected a .png file of the working folder after 'expect screen': " + *problem;
        }
        if (next < words.size() && words[next] == "at") {
            picture.region = true;
            if (auto error = PictureNumber(words, next + 1, "the rectangle's left", 0,
                                           kScreenWidth - 1, picture.x)) {
                return error;
            }
            if (auto error = PictureNumber(words, next + 2, "the rectangle's top", 0,
                                           kScreenHeight - 1, picture.y)) {
                return error;
            }
            // The width's limit depends on the left edge just read, and the height's on the top,
            // so the four numbers must be parsed in this order. With the left at 10, the width may
            // be at most kScreenWidth - 10, which keeps the rectangle on the screen. The left edge
            // stops at kScreenWidth - 1, so a width of 1 always fits.
            if (auto error = PictureNumber(words, next + 3, "the rectangle's width", 1,
                                           kScreenWidth - picture.x, picture.width)) {
                return error;
            }
            if (auto error = PictureNumber(words, next + 4, "the rectangle's height", 1,
                                           kScreenHeight - picture.y, picture.height)) {
                return error;
            }
            // Steps over `at` and its four numbers.
            next += 5;
        }
    } else {
        expectation.source = Expectation::Source::Pixel;
        if (auto error =
                PictureNumber(words, next, "the pixel's x", 0, kScreenWidth - 1, picture.x)) {
            return error;
        }
        if (auto error =
                PictureNumber(words, next + 1, "the pixel's y", 0, kScreenHeight - 1, picture.y)) {
            return error;
        }
        const std::string colour = next + 2 < words.size() ? words[next + 2] : std::string();
        // `#FF8000` is handed on as "0xFF8000" to be read as hexadecimal, and the result is
        // already in the 0x00RRGGBB layout of `color`.
        const auto value = colour.size() == 7 && colour[0] == '#'
                               ? host::ParseInteger("0x" + colour.substr(1))
                               : std::nullopt;
        // Checks the six digits themselves, so that the form of a colour does not depend on what
        // else ParseInteger may accept.
        if (!value || colour.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
            // Both coordinates were parsed above, so words[next] and words[next + 1] exist even
            // when the colour is missing.
            return "expected a colour #RRGGBB after 'expect pixel " + words[next] + " " +
                   words[next + 1] + "'" + (colour.empty() ? "" : ", not '" + colour + "'");
        }
        picture.color = static_cast<std::uint32_t>(*value);
        next += 3;
    }
    // Without `within` the tolerance stays 0. A `within` that ends the line is refused by
    // PictureNumber, as its number is missing.
    if (next < words.size() && words[next] == "within") {
        if (auto error = PictureNumber(words, next + 1, "how far a channel may be off", 0, 255,
                                       picture.tolerance)) {
            return error;
        }
        next += 2;
    }
    // Also catches parts in the wrong order: in `screen a.png within 5 at 0 0 10 10` the word `at`
    // is left over and refused.
    if (next < words.size()) {
        return "expected nothing more after the " + words[at] + ", not '" + words[next] + "'";
    }
    return std::nullopt;
}

// A decimal number ("-15.05", "500", "0.5") of a sound's line.
std::optional<double> Decimal(const std::string& word) {
    double value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // The whole word must be a number, so "500ms" fails because parsing stops at the 'm'.
    // from_chars also reads "inf" and "nan", which the last test refuses.
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "wave FILE CHECK" or "pcm FILE RATE CHANNELS BITS CHECK", from words[at].
std::optional<std::string> ParseSound(const std::vector<std::string>& words, std::size_t at,
                                      Expectation& expectation) {
    expectation.source = Expectation::Source::Sound;
    const bool raw = words[at] == "pcm";
    const std::string usage =
        raw ? "'expect pcm FILE RATE CHANNELS BITS CHECK'" : "'expect wave FILE CHECK'";
    std::size_t next = at + 1;
    if (next >= words.size()) {
        return "expected " + usage + ", CHECK one of " + kSoundUsage;
    }
    expectation.sound.path = words[next++];
    if (const auto problem = FolderNameProblem(expectation.sound.path)) {
        return "expected a file of the working folder after 'expect " + words[at] +
               "': " + *problem;
    }
    // Reads rate, channels and bits from `next` on and leaves `next` after them. It serves both
    // the format of a raw file and the `format` check; `after` only names the place in messages.
    // In `expect pcm a.raw 8000 1 16 silence` it starts at word 3 and leaves `next` at 6, on
    // `silence`.
    auto format = [&](const char* after, PcmFormat& into) -> std::optional<std::string> {
        // The fields and their names run in parallel, in the order the numbers are written.
        std::uint32_t* fields[] = {&into.rate, &into.channels, &into.bits};
        const char* names[] = {"a rate in Hz", "a number of channels", "bits a sample"};
        for (int i = 0; i < 3; ++i) {
            // The limit is the largest 32-bit value, so the cast below loses nothing.
            const auto value = next < words.size() ? Number(words[next], 0xFFFFFFFF) : std::nullopt;
            if (!value) {
                return std::string("expected ") + names[i] + " after '" + after + "'" +
                       (next < words.size() ? ", not '" + words[next] + "'" : std::string());
            }
            *fields[i] = static_cast<std::uint32_t>(*value);
            ++next;
        }
        return std::nullopt;
    };
    if (raw) {
        PcmFormat rawFormat;
        if (auto error = format("expect pcm FILE", rawFormat)) {
            return error;
        }
        // The format is checked before the rest of the line is read, so a bad one is reported
        // ahead of a bad CHECK.
        if (auto error = CheckPcmFormat(rawFormat)) {
            return "expected the format of " + expectation.sound.path + ": " + *error;
        }
        expectation.sound.raw = rawFormat;
    }
    if (next >= words.size()) {
        return "expected what to check of " + expectation.sound.path + ": " + kSoundUsage;
    }
    SoundCheck& check = expectation.soundCheck;
    const std::string& measure = words[next++];
    // One number, then maybe `within` and another.
    auto amount = [&](const char* what) -> std::optional<std::string> {
        // For `tone 440 within 5` this sets `expected` to 440 and `within` to 5. Negative numbers
        // pass here, as a level such as -15.05 needs them; CheckSoundCheck judges the finished
        // check later.
        const auto value = next < words.size() ? Decimal(words[next]) : std::nullopt;
        if (!value) {
            return std::string("expected ") + what + " after '" + measure + "'" +
                   (next < words.size() ? ", not '" + words[next] + "'" : std::string());
        }
        check.expected = *value;
        ++next;
        if (next < words.size() && words[next] == "within") {
            const auto within = next + 1 < words.size() ? Decimal(words[next + 1]) : std::nullopt;
            if (!within) {
                // `next` has already moved past the first number, so words[next - 1] is that
                // number.
                return "expected a tolerance after '" + measure + " " + words[next - 1] +
                       " within'" +
                       (next + 1 < words.size() ? ", not '" + words[next + 1] + "'"
                                                : std::string());
            }
            check.within = *within;
            next += 2;
        }
        return std::nullopt;
    };
    // Holds the message of whichever number reader runs below. `silence` and `counter` take no
    // numbers and leave it empty, so a number after them is refused as a leftover word.
    std::optional<std::string> error;
    if (measure == "format") {
        check.measure = SoundMeasure::Format;
        error = format("format", check.format);
    } else if (measure == "length") {
        check.measure = SoundMeasure::Length;
        error = amount("a length in ms");
    } else if (measure == "tone") {
        check.measure = SoundMeasure::Tone;
        error = amount("a frequency in Hz");
    } else if (measure == "level") {
        check.measure = SoundMeasure::Level;
        error = amount("a level in dBFS");
    } else if (measure == "silence") {
        check.measure = SoundMeasure::Silence;
    } else if (measure == "counter") {
        check.measure = SoundMeasure::Counter;
    } else {
        return "expected what to check of " + expectation.sound.path + ": " + kSoundUsage +
               ", not '" + measure + "'";
    }
    if (error) {
        return error;
    }
    if (next < words.size()) {
        return "expected nothing more after '" + measure + "', not '" + words[next] + "'";
    }
    // Runs last, when the measure and its numbers are all set.
    if (auto wrong = CheckSoundCheck(check)) {
        return "expected " + *wrong + " for '" + measure + "'";
    }
    return std::nullopt;
}

} // namespace

// Returns what follows the first `count` words with its inner spacing kept, which the split words
// have lost. Only one blank is dropped before the text, so further ones belong to it: `expect
// log`, two blanks and `a  b` with a count of 2 gives " a  b". Blanks at the end are trimmed, a
// carriage return among them. A line with nothing after those words gives an empty string.
std::string RestAfterWords(std::string_view line, int count) {
    std::size_t i = 0;
    for (int word = 0; word < count; ++word) {
        while (i < line.size() && Blank(line[i])) {
            ++i;
        }
        while (i < line.size() && !Blank(line[i])) {
            ++i;
        }
    }
    if (i < line.size()) {
        ++i; // the one blank before the text
    }
    std::size_t end = line.size();
    while (end > i && Blank(line[end - 1])) {
        --end;
    }
    return std::string(line.substr(i, end - i));
}

// `words` must be the split form of `line`, with words[0] the verb, because the text is found in
// `line` by counting words. On failure `parsed` keeps its old value.
std::optional<std::string> ParseExpectLine(const std::vector<std::string>& words,
                                           std::string_view line, Expectation& parsed) {
    Expectation expectation;
    expectation.written = RestAfterWords(line, 1);
    std::size_t at = 1;
    // At most one of `no`, `within` and `count` is taken. A second one, as in `expect no within 5
    // log x`, is then read as the source and refused as unknown.
    if (at < words.size() && words[at] == "no") {
        expectation.none = true;
        ++at;
    } else if (at < words.size() && (words[at] == "within" || words[at] == "count")) {
        const bool within = words[at] == "within";
        if (at + 1 >= words.size()) {
            return std::string(kUsage);
        }
        // A `within` waits as a `wait` does, and as long at most.
        const auto value = Number(words[at + 1], within ? INT64_MAX : 0x7FFFFFFF);
        if (!value) {
            return within ? "expected a number of milliseconds (0 or more) after 'expect within', "
                            "not '" +
                                words[at + 1] + "'"
                          : "expected a number of lines (0 or more) after 'expect count', not '" +
                                words[at + 1] + "'";
        }
        // Number() lets a `within` go up to INT64_MAX so that an overlong wait gets this message,
        // which names the limit: 3600000 passes and 3600001 does not.
        if (within && *value > kLongestWait) {
            return "expected at most " + std::to_string(kLongestWait) +
                   " milliseconds (an hour) after 'expect within', not '" + words[at + 1] + "'";
        }
        (within ? expectation.withinMs : expectation.count) = *value;
        at += 2;
    }
    if (at >= words.size()) {
        return std::string(kUsage);
    }
    const std::string& source = words[at];
    if (source == "log" || source == "trace") {
        expectation.source =
            source == "log" ? Expectation::Source::Log : Expectation::Source::Trace;
        // Skips everything up to and including the source word. In `expect within 500 log boot
        // done`, `at` is 3, so four words are skipped and the text is "boot done".
        expectation.text = RestAfterWords(line, static_cast<int>(at) + 1);
        // An empty text is contained in every line, so such an expectation would say nothing.
        if (expectation.text.empty()) {
            return "expected the text a " + source + " line contains after '" + source + "'";
        }
    } else if (source == "file") {
        if (expectation.withinMs || expectation.count) {
            return std::string("'within' and 'count' are for log and trace lines, not files");
        }
        // The name is one word and the size another, so a name cannot hold blanks. `expect file
        // a.txt 12` has `at` 1 and may have three or four words; `expect no file a.txt` has `at` 2
        // and must have exactly four, since an absent file has no size.
        if (words.size() < at + 2 || words.size() > at + 3 ||
            (expectation.none && words.size() != at + 2)) {
            return std::string(expectation.none ? "expected 'expect no file NAME'"
                                                : "expected 'expect file NAME [BYTES]'");
        }
        expectation.source = Expectation::Source::File;
        expectation.file = words[at + 1];
        if (const auto problem = FolderNameProblem(expectation.file)) {
            return std::string("expected a file of the working folder after '") +
                   (expectation.none ? "expect no file" : "expect file") + "': " + *problem;
        }
        // `bytes` stays empty when no size is written, which keeps that case apart from a size of
        // 0.
        if (words.size() == at + 3) {
            expectation.bytes = Number(words[at + 2], 0x7FFFFFFFFFFFFFFF);
            if (!expectation.bytes) {
                return "expected the file's size in bytes after 'expect file " + expectation.file +
                       "', not '" + words[at + 2] + "'";
            }
        }
    } else if (source == "wave" || source == "pcm") {
        // Refused before ParseSound runs, so a misplaced `no`, `within` or `count` is reported
        // ahead of faults in the file name or the check. The `within` that follows a measure is a
        // tolerance and is read there.
        if (expectation.none || expectation.withinMs || expectation.count) {
            return "'no', 'within MS' and 'count' are for log and trace lines, not sound files";
        }
        if (auto error = ParseSound(words, at, expectation)) {
            return error;
        }
    } else if (source == "screen" || source == "pixel") {
        if (expectation.none || expectation.withinMs || expectation.count) {
            return "'no', 'within MS' and 'count' are for log and trace lines, not the " + source;
        }
        if (auto error = ParsePicture(words, at, expectation)) {
            return error;
        }
    } else {
        return std::string(kUsage) + ", not '" + source + "'";
    }
    // The only write to the caller's object, reached after all the checks have passed.
    parsed = std::move(expectation);
    return std::nullopt;
}

} // namespace sim
