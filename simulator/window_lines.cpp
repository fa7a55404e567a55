/*
 * Runs one script line typed or produced by the window in two ways: CheckWindowLine parses it and
 * reports what is wrong, PlayWindowLine parses it afresh and plays its actions. Both strip the
 * parser's place prefix from errors.
 */
#include "simulator/window_lines.h"

#include "simulator/script.h"

namespace sim {

namespace {

// "<window>:1: expected ..." without its "<window>:1: ".
std::string WithoutPlace(const std::string& error) {
    // The line is parsed as a whole script, so its number is 1.
    const std::string place = std::string(kWindowLineName) + ":1: ";
    return error.starts_with(place) ? error.substr(place.size()) : error;
}

} // namespace

std::optional<std::string> CheckWindowLine(const std::string& line) {
    const ParsedScript parsed = ParseScript(line, kWindowLineName);
    if (!parsed.error.empty()) {
        return WithoutPlace(parsed.error);
    }
    // Text that parses without error yet yields no action is refused too.
    if (parsed.actions.empty()) {
        return std::string("an empty line does nothing");
    }
    return std::nullopt;
}

WindowLinePlayed PlayWindowLine(const std::string& line, const host::ThreadObject& mainThread,
                                const PlayHooks& hooks) {
    const ParsedScript parsed = ParseScript(line, kWindowLineName);
    if (!parsed.error.empty()) {
        return {PlayResult::Outcome::LineFailed, WithoutPlace(parsed.error)};
    }
    const PlayResult played = PlayScript(parsed.actions, mainThread, hooks);
    return {played.outcome, played.message};
}

} // namespace sim
