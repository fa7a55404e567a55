/*
 * Completes a word by splitting the line in two: the words before the cursor's word choose a list
 * of candidates, and the part already typed filters it. CompleteConsoleLine is the entry point;
 * the first word picks the helper and the number of words tells which argument is meant. The
 * helpers look up settings, menus, the front dialog and folders afresh on each call, so the
 * candidates follow the phone's present state and nothing is kept between calls.
 */
#include "simulator/console_completion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/faults.h"
#include "platform/host/user/screen_views.h"
#include "simulator/menu_paths.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

namespace user = host::user;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits at runs of blanks and keeps no empty word: "  key  ctrl+" gives "key" and "ctrl+", and a
// line of blanks gives an empty list. CompleteConsoleLine relies on this, as it takes the number
// of words for the argument's position.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        if (i > start) {
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

// The candidates that start with `typed`.
std::vector<std::string> Starting(std::string_view typed, const std::vector<std::string>& all) {
    std::vector<std::string> words;
    for (const std::string& word : all) {
        if (word.starts_with(typed)) {
            words.push_back(word);
        }
    }
    return words;
}

// Titles are typed in any case.
std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        // The cast matters: std::tolower is undefined for negative values, which bytes above 127
        // are where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lowered;
}

std::vector<std::string> VerbNameList() {
    std::vector<std::string> names;
    for (const Verb* verb : Verbs()) {
        names.emplace_back(verb->name);
    }
    return names;
}

// DEVICE. before the dot, DEVICE.NAME after it.
std::vector<std::string> Settings(std::string_view typed) {
    std::vector<std::string> all;
    // Only the first dot separates the device: "a.b.c" looks up device "a" and is then matched
    // whole against "a." and each setting's name.
    const std::size_t dot = typed.find('.');
    if (dot == std::string_view::npos) {
        for (const std::string& device : SettingsDevices()) {
            all.push_back(device + ".");
        }
    } else {
        const std::string device(typed.substr(0, dot));
        if (const host::Settings* settings =
                host::DeviceRegistry::Instance().FindSettings(device)) {
            for (const auto& entry : settings->Entries()) {
                all.push_back(device + "." + entry.name);
            }
        }
    }
    return Starting(typed, all);
}

std::vector<std::string> Services() {
    std::vector<std::string> names;
    // Counts on the fault points running from 0 to kCount without gaps, since each number is cast
    // straight to one.
    for (std::size_t i = 0; i < static_cast<std::size_t>(host::FaultPoint::kCount); ++i) {
        names.emplace_back(host::Faults::Name(static_cast<host::FaultPoint>(i)));
    }
    return names;
}

// The controls of the dialog in front that `verb` acts on, by id.
std::vector<std::string> ControlIds(const std::string& verb) {
    std::vector<std::string> ids;
    const auto dialog = user::FrontDialog();
    if (!dialog) {
        return ids;
    }
    for (const user::WindowView& control : dialog->controls) {
        const host::WindowKind kind = control.kind;
        // The last branch takes every verb not named here, so a new verb passed in gets the scroll
        // bars unless it has a branch of its own.
        const bool fits = verb == "send"    ? true
                          : verb == "click" ? kind == host::WindowKind::Button
                          : verb == "type"  ? kind == host::WindowKind::Edit
                          : verb == "select"
                              ? kind == host::WindowKind::ListBox
                              : kind == host::WindowKind::ScrollBar; // arrow, trough, drag, scroll
        const std::string id = std::to_string(control.id);
        // An id that several fitting controls share is listed once, at the place of the first.
        if (fits && control.id != 0xFFFF && std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    return ids;
}

// A key combination: the prefixes typed so far, then a prefix or a key's name.
std::vector<std::string> KeyNames(std::string_view typed) {
    // Splits after the last '+': "ctrl+sh" holds "ctrl+", which is put before each name, so the
    // filter compares whole combinations and leaves "ctrl+shift+".
    const std::size_t plus = typed.rfind('+');
    const std::string held(plus == std::string_view::npos ? "" : typed.substr(0, plus + 1));
    std::vector<std::string> names;
    for (const char* name : {"alt+", "ctrl+", "shift+", "enter", "escape", "tab", "space", "up",
                             "down", "left", "right", "backspace"}) {
        names.push_back(held + name);
    }
    for (int f = 1; f <= 12; ++f) {
        names.push_back(held + "f" + std::to_string(f));
    }
    return Starting(typed, names);
}

// The names in the folder `typed` names (the working folder when it names none) that start
// with the rest of it, a folder's with its '/'.
std::vector<std::string> FileNames(std::string_view typed) {
    const std::size_t slash = typed.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "" : typed.substr(0, slash + 1));
    const std::string_view start = typed.substr(folder.size());
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw: a folder that cannot be opened gives an empty list, and a
    // failure midway keeps the names gathered so far.
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Names with a leading dot appear only once the dot is typed: "logs/" passes over
        // ".cache", "logs/." lists it.
        if (!name.starts_with(start) || (name.starts_with('.') && !start.starts_with('.'))) {
            continue;
        }
        std::error_code unknown;
        names.push_back(folder + name + (entry->is_directory(unknown) ? "/" : ""));
    }
    // A directory iterator gives names in no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

// A word of an `expect` line: what comes after `expect`, `no`, `within MS` or `count N`.
std::vector<std::string> ExpectWord(const std::vector<std::string>& words, std::string_view typed) {
    // "expect no " has 2 words and a source at 2, "expect within 500 " has 3 and a source at 3, so
    // both go on to the sources. "expect within " has 2 words against 3 and gets no candidates,
    // because the number is still to be typed.
    std::size_t at = 1; // where the source (log, trace, file) comes
    const bool first = words.size() == 1;
    if (words.size() > 1 && words[1] == "no") {
        at = 2;
    } else if (words.size() > 1 && (words[1] == "within" || words[1] == "count")) {
        at = 3;
    }
    if (words.size() == at) {
        std::vector<std::string> sources{"log", "trace"};
        if (at != 3) {
            sources.emplace_back("file");
        }
        if (first) {
            sources.insert(sources.end(), {"no", "within", "count"});
        }
        return Starting(typed, sources);
    }
    if (words.size() == at + 1 && words[at] == "file") {
        return FileNames(typed);
    }
    return {};
}

} // namespace

std::vector<std::string> CompleteConsoleLine(std::string_view line, std::size_t start) {
    // substr throws when its start is past the end of the text.
    start = std::min(start, line.size());
    const std::vector<std::string> words = Words(line.substr(0, start));
    const std::string_view typed = line.substr(start);
    if (words.empty()) {
        return Starting(typed, VerbNameList());
    }
    const std::string& verb = words[0];
    const std::size_t index = words.size(); // of the word being completed; 1 after the verb
    // The verbs whose rest of the line is one name that may hold blanks: completed whole, from
    // where the name starts, each candidate given from the word's start on.
    if (verb == "menu" || verb == "command" || verb == "pulldown") {
        const std::size_t verbAt = line.find(verb);
        std::size_t nameAt = verbAt + verb.size();
        while (nameAt < line.size() && IsBlank(line[nameAt])) {
            ++nameAt;
        }
        // The word starts in the blanks before the name, so there is nothing to complete yet.
        // Going on would also make the unsigned `start - nameAt` below wrap round.
        if (nameAt > start) {
            return {};
        }
        const std::string_view name = line.substr(nameAt);
        std::vector<std::string> whole;
        if (verb == "pulldown") {
            for (const std::string& title : MenuTitles()) {
                // Both sides are lowered only to compare; the candidate keeps the title's own
                // capitals.
                if (Lowered(title).starts_with(Lowered(name))) {
                    whole.push_back(title);
                }
            }
        } else {
            whole = MenuPathSteps(name);
        }
        std::vector<std::string> fromWord;
        for (const std::string& candidate : whole) {
            // Cuts off the part of the name before the cursor's word. For "pulldown My Fi" the
            // name starts at 9 and the word at 12, so a title "My Files" loses 3 characters and is
            // given as "Files".
            fromWord.push_back(candidate.substr(start - nameAt));
        }
        return fromWord;
    }
    if (index == 1) {
        if (verb == "set" || verb == "get") {
            return Settings(typed);
        }
        if (verb == "fault") {
            return Starting(typed, Services());
        }
        if (verb == "click" || verb == "send" || verb == "type" || verb == "select" ||
            verb == "arrow" || verb == "trough" || verb == "drag" || verb == "scroll") {
            return Starting(typed, ControlIds(verb));
        }
        if (verb == "key") {
            return KeyNames(typed);
        }
        if (verb == "headset") {
            return Starting(typed, {"send", "complete"});
        }
        if (verb == "hook") {
            return Starting(typed, {"init", "send"});
        }
        if (verb == "snapshot") {
            return FileNames(typed);
        }
    }
    if (index == 2 && (verb == "arrow" || verb == "trough")) {
        return Starting(typed, {"left", "right"});
    }
    if (index == 2 && verb == "scroll") {
        return Starting(typed, {"lineleft", "lineright", "pageleft", "pageright", "thumbposition",
                                "thumbtrack", "left", "right", "endscroll"});
    }
    // Not tied to one index as the verbs above are: `no`, `within` and `count` shift the words
    // after them, so ExpectWord works out the position itself.
    if (verb == "expect") {
        return ExpectWord(words, typed);
    }
    return {};
}

} // namespace sim
