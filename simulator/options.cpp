/*
 * Reads the command line through one table, whose rows give each option's name, whether a value
 * follows, its place in the usage line and a function that checks and stores it. The parser goes
 * through the arguments from left to right, finds the row for each and calls its function,
 * stopping at the first failure. The short usage line is built from the same rows, so the two
 * agree by construction.
 */
#include "simulator/options.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/host/drivers/settings.h"

namespace sim {

namespace {

// One option of the command line. An option with a value takes the next argument; `take` files
// it in the options and says in `error` what is wrong with it. `usage` is its place in the usage
// line (empty: not meant to be typed).
struct OptionRow {
    std::string_view name;
    bool hasValue;
    std::string_view usage;
    // The value is an empty string for an option that has none. A function that returns false must
    // have set `error`, since the parser passes it on without adding to it.
    bool (*take)(Options& options, const std::string& value, std::string& error);
    // Rows that leave this out may be repeated, and for those that store a value the last one
    // wins.
    bool once = false; // given twice, the command line is refused
};

// What the screen's pictures are written as; the snapshot verb takes the same names.
bool NamesPng(std::string_view file) {
    // More than four characters means a bare ".png" is refused while "a.png" passes. Only the two
    // spellings tested count, so "a.Png" is refused as well.
    return file.size() > 4 && (file.ends_with(".png") || file.ends_with(".PNG"));
}

// A value kept as it is written.
template <std::optional<std::string> Options::*Field>
bool Keep(Options& options, const std::string& value, std::string&) {
    // The field is a template argument, so each instance is a plain function that fits `take`. It
    // accepts any text, even an empty one, and the field then counts as given.
    options.*Field = value;
    return true;
}

// The order of the rows is the order in the usage line. The lambdas capture nothing, which lets
// them convert to the plain function pointers the rows hold.
constexpr std::array kOptionRows = {
    OptionRow{"--script", true, "[--script FILE|-]", Keep<&Options::script>, true},
    OptionRow{"--log", true, "[--log FILE]", Keep<&Options::logFile>},
    OptionRow{"--trace", true, "[--trace FILE]", Keep<&Options::traceFile>},
    OptionRow{"--clock", true, "[--clock real|sim]",
              [](Options& options, const std::string& mode, std::string& error) {
                  if (mode == "real") {
                      options.clock = host::ClockMode::Real;
                  } else if (mode == "sim") {
                      options.clock = host::ClockMode::Simulated;
                  } else {
                      error = "--clock takes real or sim, not '" + mode + "'";
                      return false;
                  }
                  return true;
              }},
    OptionRow{"--headless", false, "[--headless]",
              [](Options& options, const std::string&, std::string&) {
                  options.headless = true;
                  return true;
              }},
    OptionRow{"--scale", true, "[--scale 1|2]",
              [](Options& options, const std::string& scale, std::string& error) {
                  if (scale != "1" && scale != "2") {
                      error = "--scale takes 1 or 2, not '" + scale + "'";
                      return false;
                  }
                  // Only "1" and "2" get this far, so no number has to be parsed; "02" has already
                  // been refused.
                  options.scale = scale == "2" ? 2 : 1;
                  return true;
              }},
    OptionRow{"--snapshot-on-exit", true, "[--snapshot-on-exit FILE.png]",
              [](Options& options, const std::string& file, std::string& error) {
                  if (!NamesPng(file)) {
                      error = "--snapshot-on-exit takes a .png file, not '" + file + "'";
                      return false;
                  }
                  options.snapshotOnExit = file;
                  return true;
              }},
    // The real devices behind the drivers; real_devices.cpp opens them and says what is wrong.
    OptionRow{"--camera", true, "[--camera pattern|v4l2:/dev/videoN|file:PATH|lavfi:GRAPH]",
              [](Options& options, const std::string& source, std::string&) {
                  options.camera = source;
                  return true;
              }},
    OptionRow{"--audio", true, "[--audio sim|alsa[:PCM]]",
              [](Options& options, const std::string& devices, std::string& error) {
                  // "alsa:" is five characters long, so the size test refuses it when no PCM name
                  // follows.
                  if (devices != "sim" && devices != "alsa" &&
                      !(devices.starts_with("alsa:") && devices.size() > 5)) {
                      error = "--audio takes sim, alsa or alsa:PCM, not '" + devices + "'";
                      return false;
                  }
                  options.audio = devices;
                  return true;
              }},
    OptionRow{"--junit", true, "[--junit FILE.xml]", Keep<&Options::junitFile>},
    OptionRow{"--compare", true, "[--compare GOLDEN.trace]", Keep<&Options::compareWith>},
    OptionRow{"--console", false, "[--console]",
              [](Options& options, const std::string&, std::string&) {
                  options.console = true;
                  return true;
              }},
    OptionRow{"--help", false, "[--help]",
              [](Options& options, const std::string&, std::string&) {
                  // Only sets a flag: parsing goes on, and a bad option after this one still fails
                  // the whole command line.
                  options.help = true;
                  return true;
              }},
    OptionRow{"-h", false, "",
              [](Options& options, const std::string&, std::string&) {
                  options.help = true;
                  return true;
              }},
    // How a restart hands the run on (see RestartSimulator).
    OptionRow{"--resume-after", true, "",
              [](Options& options, const std::string& line, std::string& error) {
                  const auto number = host::ParseInteger(line);
                  // The upper bound is the largest 32-bit int, 2147483647, so the cast below
                  // cannot change the number. Zero is allowed and equals the default.
                  if (!number || *number < 0 || *number > 0x7FFFFFFF) {
                      error = "--resume-after takes a line number, not '" + line + "'";
                      return false;
                  }
                  options.resumeAfter = static_cast<int>(*number);
                  return true;
              }},
    OptionRow{"--script-name", true, "", Keep<&Options::scriptName>},
    OptionRow{"--restart-script", true, "",
              [](Options& options, const std::string& path, std::string&) {
                  options.restartScript = path;
                  // Replaces the script of an earlier --script. The `once` check compares rows, so
                  // it does not see these two options as a repeat, and whichever comes later
                  // decides what is played.
                  options.script = path;
                  return true;
              }},
    OptionRow{"--append", false, "",
              [](Options& options, const std::string&, std::string&) {
                  options.appendOutputs = true;
                  return true;
              }},
};

// Names must match exactly, so "--scale=2" is not found. The pointer leads into the static table
// and can therefore serve as the option's identity.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptionRows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

const char* Usage() {
    // Static, because the caller gets a pointer into this string, which has to stay valid after
    // the return.
    static const std::string usage = [] {
        std::string line = "usage: quorvix";
        for (const OptionRow& row : kOptionRows) {
            // Skips the rows that are not meant to be typed, such as --append, and -h, which does
            // the same as --help.
            if (!row.usage.empty()) {
                line += " ";
                line += row.usage;
            }
        }
        return line + "\n";
    }();
    return usage.c_str();
}

// Written by hand, not built from the table: a new row shows up in the usage line by itself but
// needs its own line here.
const char* Help() {
    return "usage: quorvix [OPTION...]\n"
           "The simulated phone: the program on the simulated drivers, in a desktop window when\n"
           "there is a display, driven by a script of the user's actions and the bench's "
           "settings.\n"
           "\n"
           "  --script FILE|-          play FILE (- for standard input); docs/script.md\n"
           "  --log FILE               the phone's debug output (default: standard error)\n"
           "  --trace FILE             every driver request, escape and debug line, one a line\n"
           "  --clock real|sim         the clock (default: sim with a script, else real)\n"
           "  --headless               no desktop window, even with a display\n"
           "  --scale 1|2              the desktop window at once or twice the phone's size\n"
           "  --snapshot-on-exit F.png a picture of the screen when the run ends\n"
           "  --camera SOURCE          the camera's picture: pattern, v4l2:/dev/videoN, file:PATH\n"
           "                           or lavfi:GRAPH (docs/simulator.md)\n"
           "  --audio sim|alsa[:PCM]   the wave devices: simulated, or on ALSA\n"
           "  --console                type script lines while the phone runs (after the script)\n"
           "  --junit FILE.xml         the script's expectations as a JUnit XML report\n"
           "  --compare GOLDEN.trace   fail unless this run's trace equals GOLDEN.trace\n"
           "  --help                   this text\n"
           "\n"
           "Exit status: 0 passed (or the program's own exit code), 1 an expectation or the\n"
           "comparison failed, 2 a bad command line or script, 3 the log or the trace lost a\n"
           "write (docs/simulator.md).\n";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    // Copied before anything is parsed, so the list is complete even if parsing fails. The program
    // name is left out, and argc must be at least 1 for the range to be valid.
    options.arguments.assign(argv + 1, argv + argc);
    std::vector<const OptionRow*> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        const OptionRow* row = FindOption(name);
        if (row == nullptr) {
            error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        // Tested before the value is read: a second --script is refused whatever follows it, while
        // "--log a --log b" simply keeps b.
        if (row->once && std::find(given.begin(), given.end(), row) != given.end()) {
            error = "option " + std::string(name) + " given twice";
            return false;
        }
        given.push_back(row);
        std::string value;
        if (row->hasValue) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            // Moves past the value so that the loop does not take it for an option. Whatever comes
            // next is the value, even with a leading dash: "--script -" needs that, and "--log
            // --trace" logs to a file named "--trace".
            value = argv[++i];
        }
        // On failure the options taken so far stay set, so `options` is only complete when the
        // result is true.
        if (!row->take(options, value, error)) {
            return false;
        }
    }
    return true;
}

} // namespace sim
