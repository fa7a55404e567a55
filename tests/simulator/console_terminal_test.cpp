// The live console on a terminal (a pseudo-terminal that tests/simulator/console_terminal.py
// plays as a user at it would): the prompt, the line editor and its history, and what the
// screen shows. On the real clock these check content and order only, never how long anything
// took.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;
const std::string kSource = QUORVIX_SOURCE_DIR;
const std::string kPython = QUORVIX_PYTHON;
// A shell around the simulator that shows the terminal's four flag words before and after it.
const std::string kShowMode = "stty -g | cut -d: -f1-4; \"$0\" \"$@\"; stty -g | cut -d: -f1-4";

class ConsoleOnATerminal : public test::ScratchFolder {
protected:
    // Plays `steps` (console_terminal.py's) on a console with `options`, in the scratch folder;
    // the screen as the terminal shows it at the end goes to `screen_`. With `shell` the
    // simulator runs as `sh -c SHELL quorvix OPTION...`.
    test::ProgramResult Play(const std::vector<std::string>& steps,
                             const std::vector<std::string>& options,
                             const std::string& shell = {}) {
        {
            std::ofstream file(Path("steps.txt"));
            for (const std::string& step : steps) {
                file << step << "\n";
            }
        }
        std::vector<std::string> arguments{
            kPython, kSource + "/tests/simulator/console_terminal.py", Path("steps.txt")};
        if (!shell.empty()) {
            arguments.insert(arguments.end(), {"/bin/sh", "-c", shell});
        }
        arguments.insert(arguments.end(), {kBinary, "--console", "--headless", "--trace",
                                           Path("trace.txt"), "--log", Path("log.txt")});
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto result = test::RunProgram(arguments, "", scratch_, scratch_);
        const std::string out = test::ReadWholeFile(Path("stdout.txt"));
        const std::size_t screen = out.find("--- screen\n");
        exit_ = out.substr(0, screen);
        screen_ = screen == std::string::npos ? std::string() : out.substr(screen + 11);
        return result;
    }
    // The script records of the trace, without their times and "script ", a line each.
    std::string Played() const {
        std::string typed;
        const std::string trace = test::ReadWholeFile(Path("trace.txt"));
        for (std::size_t at = trace.find(" script "); at != std::string::npos;
             at = trace.find(" script ", at + 1)) {
            typed += trace.substr(at + 8, trace.find('\n', at) - at - 8) + "\n";
        }
        return typed;
    }
    std::string Failed(const test::ProgramResult& result) const {
        return result.standardError + "\n" + exit_ + screen_ +
               "\nraw: " + test::ReadWholeFile(Path("terminal.raw"));
    }

    std::string exit_;   // "exit N\n"
    std::string screen_; // the terminal's lines at the end
};

TEST_F(ConsoleOnATerminal, ItPromptsAndTheLineEditorCorrectsAndRemembers) {
    // "menu Camera/Startx", Backspace, Enter; "menu Camera/Stop"; the up arrow and Enter; "quit"
    // - each after the prompt has come back. The shell around the simulator shows the
    // terminal's mode (its four flag words) before and after it: `quit` leaves it as it was.
    const auto result = Play({"see \\n", "prompt", "type menu Camera/Startx\\x7f\\r", "prompt",
                              "type menu Camera/Stop\\r", "prompt", "type \\x1b[A\\r", "prompt",
                              "type quit\\r", "end"},
                             {"--clock", "sim"}, kShowMode);
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_EQ(Played(), "menu 40005\nmenu 40006\nmenu 40006\nquit\n");
    const std::string mode = screen_.substr(0, screen_.find('\n') + 1);
    EXPECT_TRUE(screen_.ends_with("quorvix> quit\nquorvix: quit\n" + mode)) << Failed(result);
}

TEST_F(ConsoleOnATerminal, StatusLinesComeAboveThePromptAndNeverSplitTheLineBeingTyped) {
    // The frame rate comes while "get came" is half typed; the rest is typed after it.
    const auto result =
        Play({"prompt", "type menu Camera/Start\\r", "see video starting", "type get came",
              "see fps", "type ra.present\\r", "see camera.present 1", "type quit\\r", "end"},
             {"--clock", "real"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    // The status on a line of its own, the prompt below it with the line as it was typed, and
    // the line played whole.
    EXPECT_TRUE(std::regex_search(screen_, std::regex("\nquorvix: video [0-9]+ fps\n"
                                                      "quorvix> get camera.present\n"
                                                      "camera.present 1\n")))
        << Failed(result);
    EXPECT_EQ(screen_.find("came"
                           "quorvix"),
              std::string::npos)
        << Failed(result);
}

TEST_F(ConsoleOnATerminal, TabCompletesVerbsMenuPathsAndTheIdsOfTheDialogInFront) {
    const auto result = Play(
        {"prompt", "type me\\t", "shows quorvix> menu", "type Ca\\t", "shows quorvix> menu Camera/",
         "type Bri\\t", "shows quorvix> menu Camera/Brightness", "type \\r", "prompt",
         // The scroll bars of the dialog in front: two, listed above.
         "type dr\\t", "shows quorvix> drag", "type 16\\t", "shows 165  166\\nquorvix> drag 16",
         "type 5\\t", "shows quorvix> drag 165", "type 20\\r", "prompt",
         // Where a number goes Tab adds nothing.
         "type wait 1\\t0\\r", "prompt", "type quit\\r", "end"},
        {"--clock", "sim"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_EQ(Played(), "menu 40043\ndrag 165 20\nquit\n") << Failed(result);
    EXPECT_NE(screen_.find("quorvix> wait 10\n"), std::string::npos) << Failed(result);
}

TEST_F(ConsoleOnATerminal, WhenTheRunEndsAHalfTypedLineStaysAndTheEndLineComesBelowIt) {
    // "Record Wave" holds the window thread for five seconds; the Exit chosen meanwhile waits in
    // its queue and ends the program while "get cam" is being typed.
    const auto result = Play({"prompt", "type menu WaveIn/Record Wave\\r", "prompt",
                              "type menu File/Exit\\r", "prompt", "type get cam", "end"},
                             {"--clock", "real"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_EQ(exit_, "exit 0\n") << Failed(result);
    EXPECT_TRUE(screen_.ends_with("quorvix> get cam\nquorvix: the program ended: exit code 0\n"))
        << Failed(result);
}

TEST_F(ConsoleOnATerminal, SwitchedOffByTheProgramTheTerminalGetsBackItsModeAndANewLine) {
    // The same with OFF: the program's window thread switches the phone off and ends the run,
    // and the terminal gets back the mode it had.
    const auto result = Play({"see \\n", "prompt", "type menu WaveIn/Record Wave\\r", "prompt",
                              "type menu PM/OFF\\r", "prompt", "type get cam", "end"},
                             {"--clock", "real"}, kShowMode);
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    const std::string mode = screen_.substr(0, screen_.find('\n') + 1);
    EXPECT_TRUE(screen_.ends_with("quorvix> get cam\nquorvix: switched off\n" + mode))
        << Failed(result);
}

TEST_F(ConsoleOnATerminal, CtrlCCancelsTheLineBeingTyped) {
    const auto result =
        Play({"prompt", "type menu Cam", "shows quorvix> menu Cam", "type \\x03", "prompt",
              "type get camera.present\\r", "prompt", "type quit\\r", "end"},
             {"--clock", "sim"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_NE(screen_.find("quorvix> menu Cam^C\nquorvix> get camera.present\ncamera.present 1\n"),
              std::string::npos)
        << Failed(result);
    EXPECT_EQ(Played(), "quit\n"); // the cancelled line was not played
}

TEST_F(ConsoleOnATerminal, CtrlCCutsTheWaitInProgressShortAndTheConsoleGoesOn) {
    // An hour on the simulated clock, cut short once the line is being played.
    const auto result =
        Play({"prompt", "type menu Camera/Start\\r", "prompt", "type wait 3600000\\r",
              "see wait 3600000\\r\\n", "type \\x03", "prompt", "type get camera.present\\r",
              "prompt", "type quit\\r", "end"},
             {"--clock", "sim"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_TRUE(
        std::regex_search(screen_, std::regex("\nquorvix> wait 3600000\n"
                                              "quorvix: <console>:2: the wait was cut short "
                                              "after [0-9]+ of 3600000 ms\n")))
        << Failed(result);
    EXPECT_NE(screen_.find("quorvix> get camera.present\ncamera.present 1\n"), std::string::npos)
        << Failed(result);
    // The hour did not pass: `quit` came before its end.
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    const std::size_t quit = trace.rfind('\n', trace.find(" script quit\n")) + 1;
    EXPECT_LT(std::stoull(trace.substr(quit)), 3600000u) << trace.substr(quit);
}

TEST_F(ConsoleOnATerminal, CtrlCTwiceWithinASecondQuits) {
    const auto result = Play({"prompt", "type menu Cam", "shows quorvix> menu Cam", "type \\x03",
                              "prompt", "type \\x03", "end"},
                             {"--clock", "sim"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_TRUE(
        screen_.ends_with("quorvix> menu Cam^C\nquorvix> ^C\nquorvix: quit with Ctrl+C twice\n"))
        << Failed(result);
    EXPECT_EQ(Played(), "");
}

} // namespace
