// Runs a program to its end, with standard input from a string and standard error captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct ProgramResult {
    // This value stays when the spawn fails and when a signal ends the program, so a test that
    // expects a normal exit code sees a mismatch in both cases.
    int exitCode = -1; // -1: it did not exit normally
    std::string standardError;
};

// A file that cannot be opened gives an empty string, just as an empty file does, so the caller
// cannot tell the two apart.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// `scratch` is a directory for the redirections; standard output is left in stdout.txt there.
// The program runs in `workingDirectory` when one is given, else where the test runs.
inline ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& input,
                                const std::string& scratch,
                                const std::string& workingDirectory = {}) {
    const std::string inPath = scratch + "/stdin.txt";
    const std::string errPath = scratch + "/stderr.txt";
    const std::string outPath = scratch + "/stdout.txt";
    std::ofstream(inPath, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ProgramResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    result.standardError = ReadWholeFile(errPath);
    return result;
}

} // namespace test
