/*
 * Loads a script's text into memory, checks it whole and gathers what a run has to know before it
 * starts. ReadScript fills the text, CheckScript parses that text to its end and fills a
 * ScriptSummary, and UnusableReference then tests the reference pictures against the summary's
 * expectations and snapshot files, so they go in that order. Each of the three returns nothing on
 * success and otherwise the message of the first problem.
 */
#include "simulator/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "simulator/picture_verdict.h"

namespace sim {

std::optional<std::string> ReadScript(const std::string& name, std::string& text) {
    const bool standardInput = name == "-";
    const int file = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::strerror(errno);
    }
    const std::string tooLong = "it is longer than " + std::to_string(kLongestScript >> 20) +
                                " MiB (" + std::to_string(kLongestScript) +
                                " bytes), the most a script may hold";
    std::optional<std::string> failure;
    struct stat info {};
    // Opening a directory read-only succeeds, so it is told apart here; the failure also keeps the
    // read loop from starting.
    if (::fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
        failure = std::strerror(EISDIR);
    } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
        text.reserve(std::min(static_cast<std::size_t>(info.st_size), kLongestScript));
    }
    char block[65536];
    while (!failure) {
        const ssize_t got = ::read(file, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                failure = std::strerror(errno);
            }
            break;
        }
        const void* nul = std::memchr(block, '\0', static_cast<std::size_t>(got));
        const std::size_t kept = nul != nullptr ? static_cast<const char*>(nul) - block + 1
                                                : static_cast<std::size_t>(got);
        // Subtracting from the limit cannot wrap while the text is within it, and a text of
        // exactly kLongestScript bytes still passes. What was read before the failure stays in
        // `text`.
        if (kept > kLongestScript - text.size()) {
            failure = tooLong;
            break;
        }
        text.append(block, kept);
        if (nul != nullptr) {
            break;
        }
    }
    // Standard input was not opened here, so it is left open.
    if (!standardInput) {
        ::close(file);
    }
    return failure;
}

std::optional<std::string> CheckScript(std::string_view text, const std::string& name,
                                       int resumeAfter, ScriptSummary& summary) {
    ScriptReader reader(text, name);
    const int after = resumeAfter;
    while (auto action = reader.Next()) {
        if (action->Is<SnapshotLine>()) {
            summary.snapshots = true;
            summary.snapshotFiles.emplace_back(action->line, action->As<SnapshotLine>().file);
        }
        if (action->Is<ExpectLine>()) {
            const auto source = action->As<ExpectLine>().expectation.source;
            summary.expectsTrace = summary.expectsTrace || source == Expectation::Source::Trace;
            summary.expectsLog = summary.expectsLog || source == Expectation::Source::Log;
            summary.pictures = summary.pictures || source == Expectation::Source::Screen ||
                               source == Expectation::Source::Pixel;
        }
        if (action->line <= after) {
            if (action->Is<SetLine>()) {
                summary.resumedSets.push_back(*action);
            }
            summary.playFrom = reader.Tell();
        } else if (action->Is<ExpectLine>()) {
            summary.expects.push_back(*action);
        }
    }
    // Next gives no action both at the end and at a bad line; the reader's error tells which it
    // was.
    if (!reader.Error().empty()) {
        return reader.Error();
    }
    if (after == 0) {
        summary.playFrom = ScriptReader(text, name).Tell();
    }
    return std::nullopt;
}

std::optional<std::pair<int, std::string>> UnusableReference(const ScriptSummary& summary) {
    for (const Action& action : summary.expects) {
        const Expectation& expectation = action.As<ExpectLine>().expectation;
        if (expectation.source != Expectation::Source::Screen) {
            continue;
        }
        // Both paths are normalized as text, without touching the disk, so "./a.png" and "a.png"
        // count as the same file.
        const std::filesystem::path reference =
            std::filesystem::path(expectation.picture.reference).lexically_normal();
        const bool written = std::any_of(
            summary.snapshotFiles.begin(), summary.snapshotFiles.end(), [&](const auto& snapshot) {
                return snapshot.first < action.line &&
                       std::filesystem::path(snapshot.second).lexically_normal() == reference;
            });
        host::RgbImage picture;
        if (!written) {
            if (auto error = ReadReference(expectation.picture, picture)) {
                return std::pair(action.line, *error);
            }
        }
    }
    return std::nullopt;
}

} // namespace sim
