#include "simulator/restart.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simulator/exit_code.h"
#include "simulator/leak_check.h"
#include "simulator/process_end.h"

namespace sim {

void RestartSimulator(const Options& options, const std::string& scriptText,
                      const std::string& scriptName, int line, void (*flush)()) {
    std::vector<std::string> arguments = KeptArguments(options.arguments);
    arguments.push_back("--append");
    if (options.script) {
        // The script goes to the new process in memory of its own, inherited across the exec:
        // no file is left behind whatever way either process ends.
        const int file = memfd_create(kRestartScriptName, 0);
        bool written = file >= 0;
        for (std::size_t done = 0; written && done < scriptText.size();) {
            const ssize_t put = write(file, scriptText.data() + done, scriptText.size() - done);
            written = put > 0 || (put < 0 && errno == EINTR);
            done += put > 0 ? static_cast<std::size_t>(put) : 0;
        }
        written = written && lseek(file, 0, SEEK_SET) == 0;
        if (!written) {
            std::fprintf(stderr, "quorvix: cannot keep the script for the restart: %s\n",
                         std::strerror(errno));
            flush();
            EndProcess(kExitCannotStart);
        }
        arguments.insert(arguments.end(),
                         {"--restart-script", std::to_string(file), "--script-name", scriptName,
                          "--resume-after", std::to_string(line)});
    }
    std::vector<char*> argv;
    static char program[] = "quorvix";
    argv.push_back(program);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    flush();
    // The process is replaced: what it holds now is checked as at any other end.
    CheckForLeaks();
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "quorvix: cannot restart: %s\n", std::strerror(errno));
    host::EndPlatformThreads(); // checked for leaks before the exec
    _exit(kExitCannotStart);
}

} // namespace sim
