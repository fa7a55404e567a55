// Scripts played on the simulated phone (simulator_run.h), and the trace they leave taken apart
// into the records of each action or case.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/same_sequence.h"
#include "tests/support/simulator_run.h"
#include "tests/support/trace_bodies.h"

namespace test {

inline bool IsScriptRecord(const std::string& body) {
    return body.rfind("script ", 0) == 0;
}

// One case of a script: its lines and every record they must cause, in order (the script's own
// records left out).
struct ScenarioCase {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> records;
};

// Each test gets a scratch directory, which is also the program's working directory.
class Scenario : public SimulatorRun {
protected:
    using Case = ScenarioCase;

    // Plays the preparation and then the cases in one run, and checks each case's records, the
    // state records without their rectangles. Returns the whole trace for further checks.
    // With `keep`, only the records it keeps count.
    std::vector<std::string> PlayCases(const std::vector<std::string>& preparation,
                                       const std::vector<Case>& cases,
                                       const std::function<bool(const std::string&)>& keep = {});
};

// The records between the script line `from` and the next `command` line or the end of the
// script, the script's own records left out.
inline std::vector<std::string> Segment(const std::vector<std::string>& bodies,
                                        const std::string& from) {
    std::vector<std::string> segment;
    bool inside = false;
    for (const std::string& body : bodies) {
        if (body == "script " + from) {
            inside = true;
            continue;
        }
        if (!inside) {
            continue;
        }
        if (body.rfind("script command", 0) == 0 || body == "script quit") {
            break;
        }
        if (!IsScriptRecord(body)) {
            segment.push_back(body);
        }
    }
    return segment;
}

// A script made of cases of a few lines each, and afterwards the records each case caused:
// everything after its first line up to the first line of the next case (or `quit`), the
// script's own records left out. Lines added before the first case are the preparation;
// `set` and `fault` lines there act before the program starts, those of the cases after it.
class CaseScript {
public:
    CaseScript& Line(const std::string& line) {
        text_ += line + "\n";
        if (Traced(line)) {
            ++tracedLines_;
            started_ = started_ || !BeforeStart(line);
        }
        return *this;
    }
    CaseScript& Case(const std::string& name) {
        if (!started_) {
            // A case's own settings act where they stand, after the start-up.
            text_ += "wait 0\n";
            started_ = true;
        }
        names_.push_back(name);
        firstLines_.push_back(tracedLines_);
        return *this;
    }
    std::string Text() const { return text_ + "quit\n"; }
    const std::vector<std::string>& Names() const { return names_; }

    // One list per case, in the order the cases were added. A run that stopped early leaves the
    // later cases empty and adds a failure.
    std::vector<std::vector<std::string>> Records(const std::vector<std::string>& bodies) const {
        std::vector<std::vector<std::string>> records(names_.size());
        int scriptLine = -1; // index of the script record last seen
        int current = -1;
        for (const std::string& body : bodies) {
            if (IsScriptRecord(body)) {
                ++scriptLine;
                while (current + 1 < static_cast<int>(firstLines_.size()) &&
                       firstLines_[current + 1] == scriptLine) {
                    ++current;
                }
                continue;
            }
            if (current >= 0 && scriptLine < tracedLines_) {
                records[current].push_back(body);
            }
        }
        EXPECT_EQ(scriptLine + 1, tracedLines_ + 1) << "the script did not play to its end";
        return records;
    }

private:
    // Every line leaves a `script ...` record except waits, comments and blank lines.
    static bool Traced(const std::string& line) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            return false;
        }
        return line.compare(first, 5, "wait ") != 0;
    }
    static bool BeforeStart(const std::string& line) {
        const std::size_t first = line.find_first_not_of(" \t");
        return line.compare(first, 4, "set ") == 0 || line.compare(first, 6, "fault ") == 0;
    }

    std::string text_;
    int tracedLines_ = 0;
    bool started_ = false; // a line other than `set` and `fault` came: the program is running
    std::vector<std::string> names_;
    std::vector<int> firstLines_; // index among the traced lines of each case's first line
};

// The state records of dialogs and message boxes without the window's rectangle, for tests
// that look at what a dialog shows rather than where it stands.
inline std::vector<std::string> WithoutRectangles(std::vector<std::string> bodies) {
    for (std::string& body : bodies) {
        if (body.rfind("state dialog ", 0) != 0 && body.rfind("state msgbox ", 0) != 0) {
            continue;
        }
        const std::size_t rect = body.rfind(" rect=");
        if (rect != std::string::npos) {
            const std::size_t end = body.find(' ', rect + 1);
            body.erase(rect, end == std::string::npos ? std::string::npos : end - rect);
        }
    }
    return bodies;
}

// Requests a driver refused for their width or code: the program must never send one.
inline std::vector<std::string> RefusedRequests(const std::vector<std::string>& bodies) {
    std::vector<std::string> refused;
    for (const std::string& body : bodies) {
        const bool driver = body.rfind("display ", 0) == 0 || body.rfind("camera ", 0) == 0;
        if (driver && (body.find(" wrong width ") != std::string::npos ||
                       body.find(" unknown ") != std::string::npos)) {
            refused.push_back(body);
        }
    }
    return refused;
}

// The records that begin with `prefix`, in order.
inline std::vector<std::string> RecordsStartingWith(const std::vector<std::string>& records,
                                                    const std::string& prefix) {
    std::vector<std::string> kept;
    std::copy_if(records.begin(), records.end(), std::back_inserter(kept),
                 [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
    return kept;
}

inline std::vector<std::string>
Scenario::PlayCases(const std::vector<std::string>& preparation, const std::vector<Case>& cases,
                    const std::function<bool(const std::string&)>& keep) {
    CaseScript script;
    for (const std::string& line : preparation) {
        script.Line(line);
    }
    for (const Case& c : cases) {
        script.Case(c.name);
        for (const std::string& line : c.lines) {
            script.Line(line);
        }
    }
    const auto bodies = Play(script.Text());
    auto records = script.Records(WithoutRectangles(bodies));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (keep) {
            std::erase_if(records[i], [&](const std::string& r) { return !keep(r); });
        }
        EXPECT_TRUE(SameRecords(records[i], cases[i].records)) << "case: " << cases[i].name;
    }
    return bodies;
}

} // namespace test
