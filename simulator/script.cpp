/*
 * Turns script text into actions one line at a time. Each line is cut at its comment and split
 * into words, and the verb named by the first word parses the line into the action's payload. A
 * reader keeps its first error, after which Next() gives nothing, even after a Seek(). ParseScript
 * runs one reader to its end and hands back either all the actions or an error.
 */
#include "simulator/script.h"

#include <algorithm>
#include <sstream>

#include "simulator/script_verbs.h"

namespace sim {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A carriage return counts as a blank, so a line that ends in CR LF does not leave '\r' on its
// last word. Runs of blanks make no empty words, and a blank line gives an empty list.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            words.emplace_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Parses one line into `action`; returns what was expected when it cannot.
std::optional<std::string> ParseLine(const std::vector<std::string>& words, std::string_view line,
                                     Action& action) {
    // Next() skips lines without words, so words[0] exists.
    const Verb* verb = FindVerb(words[0]);
    if (verb == nullptr) {
        return "unknown verb '" + words[0] + "'; expected one of " + VerbNames();
    }
    action.verb = verb;
    return verb->parse(LineWords{words, line}, action.payload);
}

bool HexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where the line's comment starts: at its first '#', except the '#' of a colour (`#RRGGBB`, a
// word of its own after a blank), which is text.
std::size_t CommentStart(std::string_view line) {
    for (std::size_t hash = line.find('#'); hash != std::string_view::npos;
         hash = line.find('#', hash + 1)) {
        // In `expect pixel 3 4 #FF0000 # red` the first '#' has six hex digits and then a blank,
        // so the search goes on; the second starts the comment. A '#' in the first column starts a
        // comment whatever follows it.
        const bool wordStart = hash > 0 && (line[hash - 1] == ' ' || line[hash - 1] == '\t');
        const std::string_view rest = line.substr(hash + 1);
        const bool colour =
            wordStart && rest.size() >= 6 &&
            std::all_of(rest.begin(), rest.begin() + 6, HexDigit) &&
            (rest.size() == 6 || rest[6] == ' ' || rest[6] == '\t' || rest[6] == '\r');
        if (!colour) {
            return hash;
        }
    }
    return line.size();
}

} // namespace

std::string_view Action::Name() const {
    return verb != nullptr ? verb->name : std::string_view();
}

ScriptReader::ScriptReader(std::string_view text, std::string_view fileName)
    : text_(text), fileName_(fileName) {
    // Editors on Windows start a UTF-8 file with a byte order mark.
    Seek({text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0, 0});
}

ScriptReader::Position ScriptReader::Tell() const {
    // The line reader counts from the last Seek(), so the start is added: two lines of 30 bytes in
    // all, read after Seek({100, 7}), give {130, 9}.
    return {start_.offset + lines_->Taken(), start_.line + lines_->LinesTaken()};
}

void ScriptReader::Seek(Position position) {
    start_ = position;
    // substr() throws for an offset past the end, so the offset is held to the size.
    lines_.emplace(StringSource(text_.substr(std::min(position.offset, text_.size()))));
}

std::optional<Action> ScriptReader::Next() {
    while (error_.empty()) {
        const std::optional<std::string> read = lines_->Next();
        if (!read) {
            return std::nullopt;
        }
        std::string_view line = *read;
        // LinesTaken() already counts the line just read, so the first line is number 1.
        const int lineNumber = start_.line + lines_->LinesTaken();
        // A NUL would cut every message that quotes the line short: name it instead.
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
            std::ostringstream message;
            message << fileName_ << ":" << lineNumber << ": a NUL byte at column " << nul + 1
                    << "; a script is text";
            error_ = message.str();
            return std::nullopt;
        }
        line = line.substr(0, CommentStart(line));
        const auto words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        Action action;
        action.line = lineNumber;
        if (auto error = ParseLine(words, line, action)) {
            std::ostringstream message;
            message << fileName_ << ":" << lineNumber << ": " << *error;
            error_ = message.str();
            return std::nullopt;
        }
        return action;
    }
    return std::nullopt;
}

ParsedScript ParseScript(std::string_view text, std::string_view fileName) {
    ParsedScript script;
    ScriptReader reader(text, fileName);
    while (auto action = reader.Next()) {
        script.actions.push_back(std::move(*action));
    }
    // Next() ends the loop both at the end of the text and at a bad line; only Error() tells
    // which.
    if (!reader.Error().empty()) {
        script.error = reader.Error();
        script.actions.clear();
    }
    return script;
}

} // namespace sim
