// libFuzzer target of the script parser: every input is a script, read against the simulated
// drivers as the simulator reads one. Besides a crash, a sanitizer report or a hang, a finding
// is: a refused script that keeps actions, a message that does not begin with the file's name
// or holds a NUL byte (a message printed with %s would be cut there), a parsed script whose
// lines do not rise, or one that holds more actions than the text has lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/host/runtime.h"
#include "simulator/script.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "script parser fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The drivers the script's settings are checked against.
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sim::ParsedScript script = sim::ParseScript(text, "fuzz.script");
    if (!script.error.empty()) {
        if (!script.actions.empty()) {
            Finding("a refused script kept its actions");
        }
        if (!script.error.starts_with("fuzz.script:")) {
            Finding("the message does not begin with the file's name");
        }
        if (script.error.find('\0') != std::string::npos) {
            Finding("the message holds a NUL byte");
        }
        return 0;
    }
    std::size_t lines = 1;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    if (script.actions.size() > lines) {
        Finding("more actions than lines");
    }
    int previous = 0;
    for (const sim::Action& action : script.actions) {
        if (action.line <= previous || static_cast<std::size_t>(action.line) > lines) {
            Finding("the actions' lines do not rise within the text");
        }
        previous = action.line;
        if (action.verb == nullptr) {
            Finding("an action without its verb");
        }
        if (action.Is<sim::WaitLine>() &&
            action.As<sim::WaitLine>().milliseconds > sim::kLongestWait) {
            Finding("a wait longer than the longest");
        }
        if (action.Is<sim::SetLine>() && action.As<sim::SetLine>().setting == nullptr) {
            Finding("a set without its setting");
        }
    }
    return 0;
}
