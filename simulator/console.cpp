#include "simulator/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <editline/readline.h>

#include "simulator/console_completion.h"
#include "simulator/desktop_window.h"
#include "simulator/interrupt_key.h"
#include "simulator/script.h"

namespace sim {

namespace {

constexpr const char* kPrompt = "quorvix> ";
constexpr const char* kConsoleName = "<console>";

// libedit hands each finished line to a plain function: it lands here until Take collects it.
std::vector<std::string>* typedLines = nullptr;
bool typedEnd = false;
// Whether the prompt, with the line being typed, is on the terminal's last lines. Read also by
// the thread that ends the run (ReleaseTerminal).
std::atomic<bool> prompting{false};
// The terminal's mode before the console changed it, for the end of the run.
termios terminalMode{};
std::atomic<bool> terminalModeSaved{false};
// The console reading standard input, if any: what is printed while it runs goes above its
// prompt.
Console* active = nullptr;

void LineTyped(char* line) {
    prompting = false; // the line ended: the terminal is on a line of its own
    if (line == nullptr) {
        typedEnd = true;
        rl_callback_handler_remove();
        return;
    }
    if (*line != '\0') {
        add_history(line);
    }
    if (typedLines != nullptr) {
        typedLines->emplace_back(line);
    }
    std::free(line);
}

// Takes the prompt and the line being typed off the terminal, the cursor at the start of the
// line where the prompt began.
void HidePrompt() {
    winsize size{};
    const int columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    // The cursor's row below the prompt's first, when the line is longer than the terminal
    // is wide.
    const int at = static_cast<int>(std::strlen(kPrompt)) + std::max(rl_point, 0);
    const int rowsUp = columns > 0 ? at / columns : 0;
    std::string erase;
    if (rowsUp > 0) {
        erase = "\033[" + std::to_string(rowsUp) + "A";
    }
    erase += "\r\033[J";
    std::fputs(erase.c_str(), stdout);
    std::fflush(stdout);
}

// Tab: the word at the cursor completed as far as its completions agree, with a blank after a
// word that is complete; when nothing can be added, the completions are listed above the
// prompt. libedit's own completion rings the bell even when it completes, so the key is ours.
int CompleteAtCursor(int, int) {
    const std::string_view line(rl_line_buffer, static_cast<std::size_t>(std::max(rl_point, 0)));
    const std::size_t blank = line.find_last_of(" \t");
    const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
    const std::vector<std::string> words = CompleteConsoleLine(line, start);
    if (words.empty()) {
        return 0;
    }
    std::string common = words.front();
    for (const std::string& word : words) {
        std::size_t same = 0;
        while (same < common.size() && same < word.size() && common[same] == word[same]) {
            ++same;
        }
        common.resize(same);
    }
    const std::size_t typed = line.size() - start;
    std::string added = common.size() > typed ? common.substr(typed) : std::string();
    if (words.size() == 1 && !common.ends_with('/') && !common.ends_with('.')) {
        added += ' ';
    }
    HidePrompt();
    if (added.empty()) {
        std::string list;
        for (const std::string& word : words) {
            list += (list.empty() ? "" : "  ") + word;
        }
        std::fputs((list + "\n").c_str(), stdout);
        std::fflush(stdout);
    } else {
        rl_insert_text(added.c_str());
    }
    rl_forced_update_display();
    return 0;
}

} // namespace

Console::Console()
    : terminal_(isatty(STDIN_FILENO) == 1),
      seekable_(!terminal_ && lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) {
    CatchInterrupts();
    interruptsTaken_ = InterruptCount();
    if (terminal_) {
        if (tcgetattr(STDIN_FILENO, &terminalMode) == 0) {
            terminalModeSaved = true;
        }
        // Ctrl+C is ours: libedit's own handler would put the terminal back into its cooked
        // mode and send the signal on to the whole process group.
        rl_catch_signals = 0;
        rl_callback_handler_install(kPrompt, LineTyped);
        rl_add_defun("quorvix-complete", CompleteAtCursor, '\t');
        prompting = true;
    }
    active = this;
}

Console::~Console() {
    active = nullptr;
    if (terminal_ && !ended_) {
        // What was typed stays on the screen; what the run says next goes below it.
        if (prompting.exchange(false)) {
            std::fputs("\n", stdout);
            std::fflush(stdout);
        }
        rl_callback_handler_remove();
        // libedit gives back the mode it knows of; the echo taken off while a line played is
        // not one of them.
        tcsetattr(STDIN_FILENO, TCSANOW, &terminalMode);
    }
}

void Console::Prompt() {
    if (terminal_ && !ended_) {
        // Installing the handler again shows the prompt on a line of its own, with an empty
        // line to edit.
        std::fflush(stderr);
        rl_callback_handler_remove();
        rl_callback_handler_install(kPrompt, LineTyped);
        prompting = true;
    }
}

void Console::Print(std::FILE* stream, std::string_view text) {
    if (!terminal_ || !prompting) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        return;
    }
    // Above the prompt: the line being typed is taken off, the text printed where it was, and
    // the prompt shown again below it with the line as it was, the cursor where it was.
    HidePrompt();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    rl_forced_update_display();
}

bool Console::Interrupted() const {
    return InterruptCount() != interruptsTaken_;
}

void Console::TakeInterrupts() {
    DrainInterrupts();
    interruptsTaken_ = InterruptCount();
}

void ReleaseTerminal() {
    if (!terminalModeSaved) {
        return;
    }
    if (prompting.exchange(false)) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &terminalMode);
}

void PrintOnConsole(std::FILE* stream, std::string_view text) {
    if (active != nullptr) {
        active->Print(stream, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::vector<std::string> Console::Take(int timeoutMs) {
    std::vector<std::string> lines;
    if (ended_) {
        return lines;
    }
    // Standard input, and Ctrl+C: it cancels the line being typed.
    pollfd input[2] = {{STDIN_FILENO, POLLIN, 0}, {InterruptDescriptor(), POLLIN, 0}};
    int ready = 0;
    if (!Interrupted()) {
        do {
            ready = poll(input, input[1].fd >= 0 ? 2 : 1, timeoutMs);
        } while (ready < 0 && errno == EINTR && !Interrupted());
    }
    if (Interrupted()) {
        TakeInterrupts();
        if (terminal_ && prompting) {
            // As a shell shows it: "^C" after what was typed, and a fresh prompt - unless it
            // was the second press, which ends the run below this line.
            std::fputs("^C", stdout);
            std::fflush(stdout);
            if (!InterruptedTwice()) {
                std::fputs("\n", stdout);
                prompting = false;
                Prompt();
            }
        }
        return lines;
    }
    if (ready <= 0 || (input[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return lines;
    }
    if (terminal_) {
        typedLines = &lines;
        rl_callback_read_char();
        typedLines = nullptr;
        ended_ = typedEnd;
        if (ended_) {
            std::fputc('\n', stdout);
            std::fflush(stdout);
        } else if (!lines.empty()) {
            // libedit leaves the terminal echoing while the line plays: what is typed ahead
            // (and a Ctrl+C's "^C") would show there, and again when libedit reads it.
            termios mode{};
            if (tcgetattr(STDIN_FILENO, &mode) == 0) {
                mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL | ECHONL);
                tcsetattr(STDIN_FILENO, TCSANOW, &mode);
            }
        }
        return lines;
    }
    // One line at most, and not a byte past its end: what follows stays in standard input for
    // whoever reads it next, so that after a restart the new process reads on where this one
    // stopped. A file is read a block at a time and the rest given back by a seek; a pipe a byte
    // at a time.
    for (;;) {
        char block[4096];
        const std::size_t most = seekable_ ? sizeof block : 1;
        ssize_t got = 0;
        do {
            got = read(STDIN_FILENO, block, most);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            ended_ = true;
            if (!partial_.empty()) {
                lines.push_back(std::move(partial_)); // a last line without its end
                partial_.clear();
            }
            return lines;
        }
        const std::string_view read(block, static_cast<std::size_t>(got));
        const std::size_t end = read.find('\n');
        if (end != std::string_view::npos) {
            partial_.append(read.substr(0, end));
            lines.push_back(std::move(partial_));
            partial_.clear();
            if (const std::size_t rest = read.size() - end - 1; rest > 0) {
                lseek(STDIN_FILENO, -static_cast<off_t>(rest), SEEK_CUR);
            }
            return lines;
        }
        partial_.append(read);
        // Only what is there already: a pipe with nothing more waits for the next call.
        pollfd more{STDIN_FILENO, POLLIN, 0};
        if (!seekable_ && poll(&more, 1, 0) <= 0) {
            return lines;
        }
    }
}

std::optional<ConsoleOutcome> PlayConsoleLine(const std::string& text, int lineNumber,
                                              const host::ThreadObject& mainThread,
                                              const PlayHooks& hooks, bool strict) {
    const std::string where = std::string(kConsoleName) + ":" + std::to_string(lineNumber);
    ParsedScript line = ParseScript(text, kConsoleName);
    if (!line.error.empty()) {
        // "<console>:1: what" names the line as typed.
        const std::string prefix = std::string(kConsoleName) + ":1:";
        const std::string message = line.error.starts_with(prefix)
                                        ? where + ":" + line.error.substr(prefix.size())
                                        : line.error;
        PrintOnConsole(stderr, "quorvix: " + message + "\n");
        if (strict) {
            return ConsoleOutcome{ConsoleEnd::BadLine, lineNumber, message};
        }
        return std::nullopt;
    }
    for (Action& action : line.actions) {
        action.line = lineNumber;
    }
    const PlayResult played = PlayScript(line.actions, mainThread, hooks);
    switch (played.outcome) {
    case PlayResult::Outcome::LineFailed:
        PrintOnConsole(stderr, "quorvix: " + where + ": " + played.message + "\n");
        if (strict) {
            return ConsoleOutcome{ConsoleEnd::BadLine, lineNumber, where + ": " + played.message};
        }
        break;
    case PlayResult::Outcome::ExpectFailed: // a verdict, no mistake of the line
    case PlayResult::Outcome::CutShort:
        PrintOnConsole(stderr, "quorvix: " + where + ": " + played.message + "\n");
        break;
    case PlayResult::Outcome::ProgramEnded:
        return ConsoleOutcome{ConsoleEnd::ProgramEnded, 0, {}};
    case PlayResult::Outcome::Quit:
        return ConsoleOutcome{hooks.stopRequested && hooks.stopRequested()
                                  ? ConsoleEnd::WindowClosed
                                  : ConsoleEnd::Quit,
                              0,
                              {}};
    case PlayResult::Outcome::Ended:
        break;
    }
    return std::nullopt;
}

ConsoleOutcome RunConsole(const host::ThreadObject& mainThread, const PlayHooks& hooks,
                          DesktopWindow* desktop, const std::function<void()>& tick, bool strict) {
    // How long the simulated clock's console waits for a line before it looks again whether
    // the program has ended; on the real clock, the time the program runs between two looks.
    constexpr int kLookAgainMs = 100;
    constexpr std::uint64_t kRealStepMs = 10;
    // The steps of a typed line's wait: on the simulated clock its milliseconds, on the real
    // clock real ones.
    constexpr std::uint64_t kSimulatedWaitStepMs = 100;
    constexpr std::uint64_t kRealWaitStepMs = 50;
    Console console;
    // What the typed lines read back is shown on the console (standard output). Their waits go
    // in steps, each of which looks whether Ctrl+C has cut the wait short.
    PlayHooks typed = hooks;
    typed.wait = [&console, &hooks](std::uint64_t ms) {
        auto& scheduler = host::Scheduler::Instance();
        const std::uint64_t step =
            scheduler.Mode() == host::ClockMode::Simulated ? kSimulatedWaitStepMs : kRealWaitStepMs;
        std::uint64_t left = ms;
        do {
            if (console.Interrupted()) {
                return false;
            }
            const std::uint64_t part = std::min(left, step);
            if (hooks.wait) {
                if (!hooks.wait(part)) {
                    return false;
                }
            } else {
                scheduler.AdvanceBy(part);
            }
            left -= part;
        } while (left > 0);
        return true;
    };
    typed.show = [&console](const std::string& line) { console.Print(stdout, line + "\n"); };
    int number = 0;
    // Plays the lines `lines` began with and those that have come since, each taken after the
    // one before was played.
    // On a terminal the prompt comes back after them, before what was typed ahead is taken.
    auto play = [&](std::vector<std::string> lines) -> std::optional<ConsoleOutcome> {
        while (!lines.empty()) {
            for (const std::string& line : lines) {
                if (auto end = PlayConsoleLine(line, ++number, mainThread, typed, strict)) {
                    return end;
                }
                // Ctrl+C during a line was for it alone; twice within a second quits.
                if (InterruptedTwice()) {
                    return ConsoleOutcome{ConsoleEnd::Interrupted, 0, {}};
                }
                console.TakeInterrupts();
                tick();
            }
            console.Prompt();
            lines = console.Take(0);
        }
        if (InterruptedTwice()) {
            return ConsoleOutcome{ConsoleEnd::Interrupted, 0, {}};
        }
        return console.Ended() ? std::optional(ConsoleOutcome{ConsoleEnd::EndOfInput, 0, {}})
                               : std::nullopt;
    };
    if (desktop != nullptr) {
        std::optional<ConsoleOutcome> end;
        const bool closed = desktop->RunUntilEnded(mainThread, [&] {
            tick();
            end = play(console.Take(0));
            return !end;
        });
        if (closed) {
            return {ConsoleEnd::WindowClosed, 0, {}};
        }
        return end.value_or(ConsoleOutcome{ConsoleEnd::ProgramEnded, 0, {}});
    }
    auto& scheduler = host::Scheduler::Instance();
    for (;;) {
        if (scheduler.HasEnded(mainThread)) {
            return {ConsoleEnd::ProgramEnded, 0, {}};
        }
        const bool simulated = scheduler.Mode() == host::ClockMode::Simulated;
        tick();
        const std::vector<std::string> lines = console.Take(simulated ? kLookAgainMs : 0);
        if (auto end = play(lines)) {
            return *end;
        }
        if (!simulated && lines.empty()) {
            scheduler.AdvanceBy(kRealStepMs); // on the real clock this lets the time pass
        }
    }
}

} // namespace sim
