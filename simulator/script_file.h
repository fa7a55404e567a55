// A script as a run reads it: its text, checked whole before anything runs, what the set-up
// needs of it, and its actions read again a batch at a time as they are played.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/script.h"

namespace sim {

// The longest script read: far more than a day's run of generated lines, and far less than
// the memory its check and its run would need. Standard input may otherwise stream without end.
constexpr std::size_t kLongestScript = std::size_t{64} << 20;

// The text of a script file, or of standard input for "-", up to and with its first NUL byte:
// the check refuses the script at that line, so nothing after it is read (/dev/zero is one
// block). Nothing when it was read, else why not. A directory is no script, and neither is a
// text longer than kLongestScript.
std::optional<std::string> ReadScript(const std::string& name, std::string& text);

// What the set-up needs of the whole script. Only this is kept of the check, so that a long
// script costs little more than its text.
struct ScriptSummary {
    bool snapshots = false; // a `snapshot` line
    bool pictures = false;  // an `expect screen` or `expect pixel` line
    // The files the `snapshot` lines write, with their lines: a reference may be one of them.
    std::vector<std::pair<int, std::string>> snapshotFiles;
    bool expectsTrace = false;       // an `expect ... trace` line
    bool expectsLog = false;         // an `expect ... log` line
    std::vector<Action> expects;     // the `expect` lines this process plays
    std::vector<Action> resumedSets; // after a restart: the settings up to its line
    ScriptReader::Position playFrom; // where the lines this process plays start
};

// Checks every line of `text`; after a restart at line `resumeAfter` this process plays the
// bench's settings up to that line (the hardware stays as the bench set it), then the lines
// after it. The first bad line's "FILE:LINE: what was expected", or nothing.
std::optional<std::string> CheckScript(std::string_view text, const std::string& name,
                                       int resumeAfter, ScriptSummary& summary);

// The first `expect screen` line this process plays whose reference cannot serve (missing, not
// a PNG, of another size), with what is wrong; a reference that an earlier `snapshot` line of the
// script writes is not looked at.
std::optional<std::pair<int, std::string>> UnusableReference(const ScriptSummary& summary);

// The actions this process plays, read from the script's text a batch at a time, so that a long
// script is never held parsed whole: first the settings a restart keeps, then the lines from
// where this process starts.
class PlayedActions {
public:
    PlayedActions(std::string_view text, const std::string& name, const ScriptSummary& summary)
        : reader_(text, name), first_(summary.resumedSets) {
        reader_.Seek(summary.playFrom);
    }
    // The next batch; empty at the end. The script was checked whole before, so no line fails.
    std::vector<Action> Next() {
        std::vector<Action> batch = std::move(first_);
        first_.clear();
        while (batch.size() < kBatch) {
            auto action = reader_.Next();
            if (!action) {
                break;
            }
            batch.push_back(std::move(*action));
        }
        return batch;
    }

private:
    static constexpr std::size_t kBatch = 1024;
    ScriptReader reader_;
    std::vector<Action> first_;
};

} // namespace sim
