/*
 * Replaces the running process with a new one of the same program to play a reboot.
 * RestartSimulator filters the old arguments through KeptArguments, saves the script text to a
 * temporary file and passes on its path, the script's name and the line to go on after.
 * ResumedActions picks the actions still to be played from such a script.
 */
#include "simulator/restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simulator/leak_check.h"

namespace sim {

std::vector<std::string> KeptArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--script" || argument == "--restart-script" ||
            argument == "--resume-after" || argument == "--script-name") {
            // Without the extra step the value would stay behind as a stray argument: "--script
            // a.txt --clock real" leaves "--clock real".
            ++i; // and its value
        } else if (argument != "--append") {
            kept.push_back(argument);
        }
    }
    return kept;
}

void RestartSimulator(const Options& options, const std::string& scriptText,
                      const std::string& scriptName, int line, void (*flush)()) {
    std::vector<std::string> arguments = KeptArguments(options.arguments);
    arguments.push_back("--append");
    if (options.script) {
        char path[] = "/tmp/quorvix-restart-XXXXXX";
        const int file = mkstemp(path);
        bool written = file >= 0;
        // write may take less than asked, so each pass goes on from done; an empty script needs no
        // pass.
        for (std::size_t done = 0; written && done < scriptText.size();) {
            const ssize_t put = write(file, scriptText.data() + done, scriptText.size() - done);
            written = put > 0;
            done += written ? static_cast<std::size_t>(put) : 0;
        }
        if (file >= 0) {
            close(file);
        }
        if (!written) {
            std::fprintf(stderr, "quorvix: cannot keep the script for the restart: %s\n",
                         std::strerror(errno));
            // _exit runs no exit handlers and writes out no stdio buffers, so the flush comes
            // first.
            flush();
            CheckForLeaks();
            _exit(1);
        }
        arguments.insert(arguments.end(), {"--restart-script", path, "--script-name", scriptName,
                                           "--resume-after", std::to_string(line)});
    }
    std::vector<char*> argv;
    static char program[] = "quorvix";
    argv.push_back(program);
    for (std::string& argument : arguments) {
        // argv points into these strings, so arguments must not change from here on.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    flush();
    // The process is replaced: what it holds now is checked as at any other end.
    CheckForLeaks();
    // Returns only on failure.
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "quorvix: cannot restart: %s\n", std::strerror(errno));
    _exit(1);
}

std::vector<Action> ResumedActions(std::span<const Action> actions, int after) {
    std::vector<Action> resumed;
    for (const Action& action : actions) {
        if (action.line <= after && action.verb == Verb::Set) {
            resumed.push_back(action);
        }
    }
    for (const Action& action : actions) {
        if (action.line > after) {
            resumed.push_back(action);
        }
    }
    return resumed;
}

} // namespace sim
