// Lines of the simulator's scripts built from the program's own names, so that a test reads
// "Camera Start" or "Enable Auto Exposure" rather than a number. Each helper gives the line as a
// user would write it; the trace records the same numbers ("script click 1014").
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/user.h"
#include "resources/resource_ids.h"

namespace test {

namespace detail {

inline std::string VerbAndId(std::string_view verb, int id) {
    return std::string(verb) + " " + std::to_string(id);
}

} // namespace detail

// The script line that chooses menu command `id`: "menu 40005" for IDM_CAMERA_START.
inline std::string Menu(int id) {
    return detail::VerbAndId("menu", id);
}

// Command `id` posted to the main window by another sender than the menu: "command 40002".
inline std::string Command(int id) {
    return detail::VerbAndId("command", id);
}

// Command `id` sent to the dialog in front as one of its controls would: "send 1" for IDOK.
inline std::string Send(int id) {
    return detail::VerbAndId("send", id);
}

// A click on button `id` of the dialog in front: "click 1014" for IDC_AUTO_EXPOSURE.
inline std::string Click(int id) {
    return detail::VerbAndId("click", id);
}

// A click on an arrow of scroll bar `id`, `side` "left" or "right": "arrow 165 right".
inline std::string Arrow(int id, std::string_view side) {
    return detail::VerbAndId("arrow", id) + " " + std::string(side);
}

// A click in the trough of scroll bar `id` beside the thumb, `side` "left" or "right".
inline std::string Trough(int id, std::string_view side) {
    return detail::VerbAndId("trough", id) + " " + std::string(side);
}

// The thumb of scroll bar `id` dragged through `positions`, let go at the last: "drag 166 20 31".
inline std::string Drag(int id, std::initializer_list<int> positions) {
    std::string line = detail::VerbAndId("drag", id);
    for (const int position : positions) {
        line.append(" ").append(std::to_string(position));
    }
    return line;
}

// One scroll message to scroll bar `id`, `code` a code's name or number: "scroll 163 lineright".
inline std::string Scroll(int id, std::string_view code) {
    return detail::VerbAndId("scroll", id) + " " + std::string(code);
}

// The same with the thumb position it carries: "scroll 163 thumbposition 50".
inline std::string Scroll(int id, std::string_view code, int position) {
    return Scroll(id, code) + " " + std::to_string(position);
}

// `text` typed into edit field `id` in place of what it held: "type 1017 300". Without a text
// the line ends after the id and the field is emptied. The text is the rest of the line after
// one blank, so blanks in it stay.
inline std::string Type(int id, std::string_view text = {}) {
    std::string line = detail::VerbAndId("type", id);
    if (!text.empty()) {
        line += " " + std::string(text);
    }
    return line;
}

// A click on entry `index` (from 0) of list box `id`: "select 1019 12".
inline std::string Select(int id, int index) {
    return detail::VerbAndId("select", id) + " " + std::to_string(index);
}

// A whole script from its lines, each ended by a line break.
inline std::string Script(std::initializer_list<std::string> lines) {
    std::string script;
    for (const std::string& line : lines) {
        script += line + "\n";
    }
    return script;
}

} // namespace test
