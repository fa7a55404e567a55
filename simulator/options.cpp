#include "simulator/options.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/host/drivers/settings.h"

namespace sim {

namespace {

// One option of the command line. An option with a value takes the next argument (or the text
// after '=': `--log=FILE`); `take` files it in the options and says in `error` what is wrong
// with it. An option is given once at most. `usage` is its place in the usage line and `shown`
// with `help` its lines in --help (all empty: not meant to be typed).
struct OptionRow {
    std::string_view name;
    bool hasValue;
    std::string_view usage;
    bool (*take)(Options& options, const std::string& value, std::string& error);
    std::string_view shown = {}; // the option as --help shows it
    std::string_view help = {};  // what it does; each '\n' starts a line of its own
    bool handOver = false;       // the restart's own: not kept from the command line
    bool endsAtRestart = false;  // an output the restart finishes: not given to the new process
};

// An output file that must have its extension.
template <std::optional<std::string> Options::*Field>
bool KeepNamed(const char* option, const char* extension, Options& options,
               const std::string& value, std::string& error) {
    if (!NamesWithExtension(value, extension)) {
        error = std::string(option) + " takes a " + extension + " file, not '" + value + "'";
        return false;
    }
    options.*Field = value;
    return true;
}

// A value kept as it is written.
template <std::optional<std::string> Options::*Field>
bool Keep(Options& options, const std::string& value, std::string&) {
    // The field is a template argument, so each instance is a plain function that fits `take`. It
    // accepts any text, even an empty one, and the field then counts as given.
    options.*Field = value;
    return true;
}

// A switch that is set when it is given.
template <bool Options::*Field>
bool Set(Options& options, const std::string&, std::string&) {
    options.*Field = true;
    return true;
}

constexpr std::array kOptionRows = {
    OptionRow{"--script", true, "[--script FILE|-]", Keep<&Options::script>, "--script FILE|-",
              "play FILE (- for standard input); docs/script.md"},
    OptionRow{"--log", true, "[--log FILE]", Keep<&Options::logFile>, "--log FILE",
              "the phone's debug output (default: standard error)"},
    OptionRow{"--trace", true, "[--trace FILE]", Keep<&Options::traceFile>, "--trace FILE",
              "every driver request, escape and debug line, one a line"},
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
              },
              "--clock real|sim", "the clock (default: sim with a script, else real)"},
    OptionRow{"--headless", false, "[--headless]", Set<&Options::headless>, "--headless",
              "no desktop window, even with a display"},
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
              },
              "--scale 1|2", "the desktop window at once or twice the phone's size"},
    OptionRow{"--skin", true, "[--skin phone|none]",
              [](Options& options, const std::string& skin, std::string& error) {
                  if (skin != "phone" && skin != "none") {
                      error = "--skin takes phone or none, not '" + skin + "'";
                      return false;
                  }
                  options.skin = skin == "phone";
                  return true;
              },
              "--skin phone|none",
              "the desktop window with the phone's body and hard keys around the screen "
              "(default), or the bare screen"},
    OptionRow{"--snapshot-on-exit", true, "[--snapshot-on-exit FILE.png]",
              [](Options& options, const std::string& file, std::string& error) {
                  if (!NamesPng(file)) {
                      error = "--snapshot-on-exit takes a .png file, not '" + file + "'";
                      return false;
                  }
                  options.snapshotOnExit = file;
                  return true;
              },
              "--snapshot-on-exit F.png", "a picture of the screen when the run ends"},
    // The real devices behind the drivers; real_devices.cpp opens them and says what is wrong.
    OptionRow{"--camera", true, "[--camera pattern|v4l2:/dev/videoN|file:PATH|lavfi:GRAPH]",
              [](Options& options, const std::string& source, std::string&) {
                  options.camera = source;
                  return true;
              },
              "--camera SOURCE",
              "the camera's picture: pattern, v4l2:/dev/videoN, file:PATH\n"
              "or lavfi:GRAPH (docs/simulator.md)"},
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
              },
              "--audio sim|alsa[:PCM]", "the wave devices: simulated, or on ALSA"},
    OptionRow{"--junit", true, "[--junit FILE.xml]", Keep<&Options::junitFile>, "--junit FILE.xml",
              "the script's expectations as a JUnit XML report"},
    OptionRow{"--compare", true, "[--compare GOLDEN.trace]", Keep<&Options::compareWith>,
              "--compare GOLDEN.trace", "fail unless this run's trace equals GOLDEN.trace"},
    OptionRow{"--console", false, "[--console]", Set<&Options::console>, "--console",
              "type script lines while the phone runs (after the script)"},
    OptionRow{"--renew-references", false, "[--renew-references]", Set<&Options::renewReferences>,
              "--renew-references", "each `expect screen` writes its reference from this run"},
    OptionRow{"--console-strict", false, "[--console-strict]",
              [](Options& options, const std::string&, std::string&) {
                  options.console = true;
                  options.consoleStrict = true;
                  return true;
              },
              "--console-strict",
              "the console, and a bad line ends the run with exit code 2\n"
              "(for lines fed by a pipe)"},
    OptionRow{"--record-script", true, "[--record-script FILE.script]",
              [](Options& options, const std::string& file, std::string& error) {
                  return KeepNamed<&Options::recordScript>("--record-script", ".script", options,
                                                           file, error);
              },
              "--record-script F.script", "write the session's actions down as a script"},
    OptionRow{"--record-screen", true, "[--record-screen FILE.mp4]",
              [](Options& options, const std::string& file, std::string& error) {
                  return KeepNamed<&Options::recordScreen>("--record-screen", ".mp4", options, file,
                                                           error);
              },
              "--record-screen F.mp4", "record the screen as a video, 30 frames a second", false,
              true},
    OptionRow{"--help", false, "[--help]", Set<&Options::help>, "--help", "this text"},
    OptionRow{"-h", false, "", Set<&Options::help>},
    // How a restart hands the run on (see RestartSimulator).
    OptionRow{"--resume-after",
              true,
              "",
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
              },
              {},
              {},
              true},
    OptionRow{"--script-name", true, "", Keep<&Options::scriptName>, {}, {}, true},
    OptionRow{"--restart-script",
              true,
              "",
              [](Options& options, const std::string& descriptor, std::string& error) {
                  const auto number = host::ParseInteger(descriptor);
                  if (!number || *number < 0 || *number > 0x7FFFFFFF ||
                      !IsRestartScript(static_cast<int>(*number))) {
                      error = "--restart-script is the simulator's own, given by its restart";
                      return false;
                  }
                  options.restartScript = static_cast<int>(*number);
                  options.script = "/proc/self/fd/" + descriptor;
                  return true;
              },
              {},
              {},
              true},
    OptionRow{"--append", false, "", Set<&Options::appendOutputs>, {}, {}, true},
};

// Where the text of --help starts, after the option as shown.
constexpr std::size_t kHelpColumn = 27;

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

const char* Help() {
    static const std::string help = [] {
        std::string text =
            "usage: quorvix [OPTION...]\n"
            "The simulated phone: the program on the simulated drivers, in a desktop window when\n"
            "there is a display, driven by a script of the user's actions and the bench's "
            "settings.\n"
            "\n";
        for (const OptionRow& row : kOptionRows) {
            if (row.shown.empty()) {
                continue;
            }
            std::string option = "  " + std::string(row.shown);
            for (std::string_view rest = row.help; !rest.empty();) {
                const std::size_t end = std::min(rest.find('\n'), rest.size());
                option.resize(std::max(option.size() + 1, kHelpColumn), ' ');
                text += option + std::string(rest.substr(0, end)) + "\n";
                option.clear();
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
        }
        return text + "\n"
                      "Exit status: 0 passed (or the program's own exit code), 1 an expectation or "
                      "the\n"
                      "comparison failed, 2 a bad command line or script, 3 an output (the log, "
                      "the\n"
                      "trace, the report, a recording) lost a write (docs/simulator.md).\n";
    }();
    return help.c_str();
}

std::vector<std::string> KeptArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        const OptionRow* row = FindOption(std::string_view(argument).substr(0, equals));
        const bool separateValue = row != nullptr && row->hasValue && equals == std::string::npos;
        if (row != nullptr && (row->handOver || row->endsAtRestart)) {
            i += separateValue ? 1 : 0; // and its value
            continue;
        }
        kept.push_back(argument);
        if (separateValue && i + 1 < arguments.size()) {
            kept.push_back(arguments[++i]);
        }
    }
    return kept;
}

// What the screen's pictures are written as; the snapshot verb takes the same names.
bool NamesPng(std::string_view file) {
    // More than four characters means a bare ".png" is refused while "a.png" passes. Only the two
    // spellings tested count, so "a.Png" is refused as well.
    return file.size() > 4 && (file.ends_with(".png") || file.ends_with(".PNG"));
}

bool NamesWithExtension(std::string_view file, std::string_view extension) {
    const std::size_t slash = file.rfind('/');
    const std::string_view leaf = slash == file.npos ? file : file.substr(slash + 1);
    return leaf.size() > extension.size() && leaf.ends_with(extension);
}

bool IsRestartScript(int descriptor) {
    // The restart keeps the script in memory of its own (memfd_create), named so; nothing
    // else is taken for it, so that the option cannot be aimed at a file of the user's.
    char link[64];
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0) {
        return false;
    }
    return std::string_view(link, static_cast<std::size_t>(length))
        .starts_with(std::string("/memfd:") + kRestartScriptName + " ");
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    options.arguments.assign(argv + 1, argv + argc);
    std::vector<const OptionRow*> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // --name=value is --name value.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        const OptionRow* row = FindOption(name);
        if (row == nullptr || (equals != argument.npos && !row->hasValue)) {
            error = row == nullptr ? "unknown option '" + std::string(argument) + "'"
                                   : "option " + std::string(name) + " takes no value";
            return false;
        }
        if (std::find(given.begin(), given.end(), row) != given.end()) {
            error = "option " + std::string(name) + " given twice";
            return false;
        }
        given.push_back(row);
        std::string value;
        if (equals != argument.npos) {
            value = argument.substr(equals + 1);
        } else if (row->hasValue) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!row->take(options, value, error)) {
            return false;
        }
    }
    return true;
}

} // namespace sim
