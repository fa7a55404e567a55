#include "simulator/options.h"

#include <string_view>

#include "platform/host/drivers/settings.h"

namespace sim {

const char* Usage() {
    return "usage: quorvix [--script FILE|-] [--log FILE] [--trace FILE] [--clock real|sim] "
           "[--headless] [--scale 1|2] [--snapshot-on-exit FILE.png]\n";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    options.arguments.assign(argv + 1, argv + argc);
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc) {
                error = "option " + std::string(option) + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (option == "--script") {
            if (!value(options.script)) {
                return false;
            }
        } else if (option == "--log") {
            if (!value(options.logFile)) {
                return false;
            }
        } else if (option == "--trace") {
            if (!value(options.traceFile)) {
                return false;
            }
        } else if (option == "--clock") {
            std::optional<std::string> mode;
            if (!value(mode)) {
                return false;
            }
            if (*mode == "real") {
                options.clock = host::ClockMode::Real;
            } else if (*mode == "sim") {
                options.clock = host::ClockMode::Simulated;
            } else {
                error = "--clock takes real or sim, not '" + *mode + "'";
                return false;
            }
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--snapshot-on-exit") {
            if (!value(options.snapshotOnExit)) {
                return false;
            }
        } else if (option == "--scale") {
            std::optional<std::string> scale;
            if (!value(scale)) {
                return false;
            }
            if (*scale != "1" && *scale != "2") {
                error = "--scale takes 1 or 2, not '" + *scale + "'";
                return false;
            }
            options.scale = *scale == "2" ? 2 : 1;
        } else if (option == "--resume-after") {
            std::optional<std::string> line;
            if (!value(line)) {
                return false;
            }
            const auto number = host::ParseInteger(*line);
            if (!number || *number < 0 || *number > 0x7FFFFFFF) {
                error = "--resume-after takes a line number, not '" + *line + "'";
                return false;
            }
            options.resumeAfter = static_cast<int>(*number);
        } else if (option == "--script-name") {
            if (!value(options.scriptName)) {
                return false;
            }
        } else if (option == "--restart-script") {
            if (!value(options.restartScript)) {
                return false;
            }
            options.script = options.restartScript;
        } else if (option == "--append") {
            options.appendOutputs = true;
        } else {
            error = "unknown option '" + std::string(option) + "'";
            return false;
        }
    }
    return true;
}

} // namespace sim
