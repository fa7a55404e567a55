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

class ConsoleOnATerminal : public test::ScratchFolder {
protected:
    // Plays `steps` (console_terminal.py's) on a console with `options`, in the scratch folder;
    // the screen as the terminal shows it at the end goes to `screen_`.
    test::ProgramResult Play(const std::vector<std::string>& steps,
                             const std::vector<std::string>& options) {
        {
            std::ofstream file(Path("steps.txt"));
            for (const std::string& step : steps) {
                file << step << "\n";
            }
        }
        std::vector<std::string> arguments{
            kPython,           kSource + "/tests/simulator/console_terminal.py",
            Path("steps.txt"), kBinary,
            "--console",       "--headless",
            "--trace",         Path("trace.txt"),
            "--log",           Path("log.txt")};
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
    // - each after the prompt has come back.
    const auto result = Play({"prompts 1", "type menu Camera/Startx\\x7f\\r", "prompts 2",
                              "type menu Camera/Stop\\r", "prompts 3", "type \\x1b[A\\r",
                              "prompts 4", "type quit\\r", "end"},
                             {"--clock", "sim"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_EQ(exit_, "exit 0\n") << Failed(result);
    EXPECT_EQ(Played(), "menu 40005\nmenu 40006\nmenu 40006\nquit\n");
}

TEST_F(ConsoleOnATerminal, StatusLinesComeAboveThePromptAndNeverSplitTheLineBeingTyped) {
    // The frame rate comes while "get came" is half typed; the rest is typed after it.
    const auto result =
        Play({"prompts 1", "type menu Camera/Start\\r", "see video starting", "type get came",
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
    const auto result = Play({"prompts 1", "type me\\t", "shows quorvix> menu", "type Ca\\t",
                              "shows quorvix> menu Camera/", "type Bri\\t",
                              "shows quorvix> menu Camera/Brightness", "type \\r", "prompts 2",
                              // The scroll bars of the dialog in front: two, listed above.
                              "type dr\\t", "shows quorvix> drag", "type 16\\t",
                              "shows 165  166\\nquorvix> drag 16", "type 5\\t",
                              "shows quorvix> drag 165", "type 20\\r", "prompts 3",
                              // Where a number goes Tab adds nothing.
                              "type wait 1\\t0\\r", "prompts 4", "type quit\\r", "end"},
                             {"--clock", "sim"});
    EXPECT_EQ(result.exitCode, 0) << Failed(result);
    EXPECT_EQ(Played(), "menu 40043\ndrag 165 20\nquit\n") << Failed(result);
    EXPECT_NE(screen_.find("quorvix> wait 10\n"), std::string::npos) << Failed(result);
}

} // namespace
