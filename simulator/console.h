// The live console: script lines typed on standard input while the phone runs, each acted on
// as soon as it is complete. On a terminal it has a prompt, line editing and history
// (libedit); from a pipe it reads the lines as they come. A bad line prints its message and the
// phone runs on; end of input or `quit` ends the run as the end of a script does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "simulator/script_player.h"

namespace sim {

class Console {
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Takes what standard input has, waiting up to `timeoutMs` for it (-1: until something
    // comes): the next complete line typed, if there is one (a terminal may give more), and
    // nothing of standard input after it. After end of input Ended() is true.
    std::vector<std::string> Take(int timeoutMs);
    bool Ended() const { return ended_; }
    // Ctrl+C was pressed since the console last took the presses: on a terminal Take cancels
    // the line being typed, and a line's wait ends.
    bool Interrupted() const;
    void TakeInterrupts();
    // On a terminal, shows the prompt afresh after what the lines printed.
    void Prompt();
    // Prints `text`, whole lines, on `stream`: on a terminal above the prompt and the line
    // being typed, which come back below it as they were, so that a message never splits them.
    void Print(std::FILE* stream, std::string_view text);

private:
    bool terminal_ = false;
    bool seekable_ = false; // standard input is a file: what was read too far is given back
    bool ended_ = false;
    std::string partial_; // of a pipe: the bytes of a line whose end has not come yet
    std::uint64_t interruptsTaken_ = 0;
};

// Prints `text` as the console in use prints it (Console::Print); plainly when there is none.
// For the controller's thread, which runs the console.
void PrintOnConsole(std::FILE* stream, std::string_view text);

// As the run ends: on a terminal the cursor goes below the prompt and what was typed (which stay
// on the screen), and the terminal gets back the mode it had before the console. Any thread may
// call it (the phone is switched off on one of the program's); it touches only the terminal.
void ReleaseTerminal();

// Interrupted: Ctrl+C twice within a second; BadLine: a line with a mistake, with
// --console-strict.
enum class ConsoleEnd { Quit, EndOfInput, ProgramEnded, WindowClosed, Interrupted, BadLine };

// How the console ended; for a bad line, which and what was wrong with it.
struct ConsoleOutcome {
    ConsoleEnd end = ConsoleEnd::EndOfInput;
    int line = 0;
    std::string mistake;
};

// Acts on one typed line (its number `lineNumber` in messages) with `hooks`: parses it, plays
// it and reports a mistake on standard error. Returns how the run ends, or nothing to go on; a
// mistake (a line that does not parse, an action that does not fit the screen) ends it when
// `strict`, a failed expectation never does.
std::optional<ConsoleOutcome> PlayConsoleLine(const std::string& text, int lineNumber,
                                              const host::ThreadObject& mainThread,
                                              const PlayHooks& hooks, bool strict = false);

class DesktopWindow;

// Reads and acts on typed lines until `quit`, the end of input, the program's end or the
// window's closing. With a desktop window the window runs meanwhile, taking the user's input
// too; headless on the simulated clock time stands still between lines (only `wait` moves it),
// on the real clock the program runs on while nothing is typed.
// `tick` runs between lines, for the status of the phone.
ConsoleOutcome RunConsole(const host::ThreadObject& mainThread, const PlayHooks& hooks,
                          DesktopWindow* desktop, const std::function<void()>& tick,
                          bool strict = false);

} // namespace sim
