// Sound verdicts as script lines: `expect wave` on the recording the program made and `expect
// pcm` on what the wave-out played, passing on the right file and failing, with what was
// measured, on a wrong expectation; malformed lines stop the script before it runs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "simulator/script.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Runs the program headless on short scripts and judges each run by its exit code and standard
// error. A script sets up a sound source, records or plays, and ends in one expectation, whose
// line number then opens the failure message. The fixture writes the script into the test's
// scratch folder, where the sound files are looked for as well. The last test needs no program: it
// parses lines directly and looks at the resulting checks or errors.
const std::string kBinary = QUORVIX_BINARY;

class SoundVerdictRun : public test::ScratchFolder {
protected:
    // The stream is a temporary, so the script is flushed and closed before the program starts.
    // Each call overwrites `s.script`, while other files in the folder stay for the next run of
    // the same test. The script is passed without its folder, which is why messages can be matched
    // from `s.script:` on.
    test::ProgramResult RunScript(const std::string& script) {
        std::ofstream(Path("s.script"), std::ios::binary) << script;
        return test::RunProgram({kBinary, "--headless", "--script", "s.script", "--log", "log.txt"},
                                "", scratch_, scratch_);
    }
};

// The wait of 6000 outlasts the 5000 that the length case expects of the recording. These are two
// lines, which the line number in the failure messages counts on.
constexpr const char* kRecord = "menu WaveIn/Record Wave\nwait 6000\n";

TEST_F(SoundVerdictRun, ARecordingIsJudgedByItsFormatLengthToneLevelAndCounter) {
    const struct {
        // The rows show what each source gives: 0 a tone of 1000 Hz, 1 silence, 2 the counter.
        // Checks that pass on one source are also tried on another that must fail them.
        const char* source;      // audio.capture_source
        const char* expectation; // after "expect wave wavrec.wav "
        const char* failure;     // empty: passes
    } cases[] = {
        {"0", "format 44100 2 16", ""},
        {"0", "length 5000", ""},
        {"0", "tone 1000", ""},
        {"0", "level -15.05 within 0.1", ""},
        {"0", "format 8000 1 16",
         "wavrec.wav: 44100 Hz 2 channels 16 bits, expected 8000 Hz 1 channel 16 bits"},
        {"0", "tone 500 within 10",
         "wavrec.wav: tone 1000 Hz on both channels, expected 500 Hz "
         "within 10"},
        {"0", "silence", "wavrec.wav: not silent: "},
        {"1", "silence", ""},
        {"1", "level -15", "wavrec.wav: level "},
        {"2", "counter", ""},
        {"0", "counter", "wavrec.wav: frame "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + ": " + c.expectation);
        const auto result = RunScript(std::string("set audio.capture_source ") + c.source + "\n" +
                                      kRecord + "expect wave wavrec.wav " + c.expectation + "\n");
        const bool passes = *c.failure == '\0';
        EXPECT_EQ(result.exitCode, passes ? 0 : 1) << result.standardError;
        if (passes) {
            EXPECT_EQ(result.standardError, "");
        } else {
            // Only the start is compared, so a row such as `wavrec.wav: level ` leaves the
            // measured figure open.
            EXPECT_TRUE(
                result.standardError.starts_with(std::string("quorvix: s.script:4: ") + c.failure))
                << result.standardError;
        }
    }
}

TEST_F(SoundVerdictRun, WhatTheWaveOutPlayedIsJudgedWithItsFormatGiven) {
    const std::string loopback = "set audio.capture_source 2\nset audio.playback_file 1\n"
                                 "menu Audio/Start Loopback\nwait 3000\nmenu Audio/Stop Loopback\n"
                                 "wait 500\n";
    const auto counted = RunScript(loopback + "expect pcm wavplay.pcm 44100 2 16 counter\n");
    EXPECT_EQ(counted.exitCode, 0) << counted.standardError;
    const auto wrong = RunScript(loopback + "expect pcm wavplay.pcm 44100 2 16 tone 440\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.standardError.starts_with("quorvix: s.script:7: wavplay.pcm: "))
        << wrong.standardError;
}

TEST_F(SoundVerdictRun, AFileThatIsNoRecordingFailsWithWhatWasFound) {
    // Opening the stream is enough to create a file of 0 bytes; `none.wav` is deliberately never
    // created.
    std::ofstream(Path("empty.wav"));
    std::ofstream(Path("text.wav")) << "hello\n";
    const struct {
        const char* line;
        const char* failure;
    } cases[] = {
        {"expect wave none.wav counter", "none.wav: no such file in the working folder"},
        {"expect wave empty.wav format 44100 2 16", "empty.wav: 0 bytes, empty"},
        {"expect wave text.wav tone 1000", "text.wav: 6 bytes, not a WAV file"},
    };
    for (const auto& c : cases) {
        const auto result = RunScript(std::string("wait 10\n") + c.line + "\n");
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_TRUE(
            result.standardError.starts_with(std::string("quorvix: s.script:2: ") + c.failure))
            << result.standardError;
    }
}

TEST(SoundVerdictParse, LinesBecomeTheirCheckOrSayWhatWasExpected) {
    const auto parsed = sim::ParseScript(
        "expect wave rec/a.wav level -15.05 within 0.25\nexpect pcm p.pcm 8000 1 8 tone 300\n",
        "w.script");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.actions.size(), 2u);
    const sim::Expectation& level = parsed.actions[0].As<sim::ExpectLine>().expectation;
    EXPECT_EQ(level.source, sim::Expectation::Source::Sound);
    EXPECT_EQ(level.sound.path, "rec/a.wav");
    // A wave expectation carries no raw format, whereas the pcm one below must hold the rate and
    // bits from its line.
    EXPECT_FALSE(level.sound.raw);
    EXPECT_EQ(level.soundCheck.measure, sim::SoundMeasure::Level);
    EXPECT_DOUBLE_EQ(level.soundCheck.expected, -15.05);
    EXPECT_EQ(level.soundCheck.within, std::optional<double>(0.25));
    const sim::Expectation& tone = parsed.actions[1].As<sim::ExpectLine>().expectation;
    ASSERT_TRUE(tone.sound.raw);
    EXPECT_EQ(tone.sound.raw->rate, 8000u);
    EXPECT_EQ(tone.sound.raw->bits, 8u);
    EXPECT_EQ(tone.soundCheck.measure, sim::SoundMeasure::Tone);
    // A tolerance left out stays empty instead of becoming a number, so a check can tell it from
    // one that was written.
    EXPECT_FALSE(tone.soundCheck.within);

    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"expect wave a.wav", "w.script:1: expected what to check of a.wav: format RATE CHANNELS "
                              "BITS, length MS [within MS], tone HZ [within HZ], level DBFS "
                              "[within DB], silence or counter"},
        {"expect wave a.wav tone loud", "w.script:1: expected a frequency in Hz after 'tone', not "
                                        "'loud'"},
        {"expect wave a.wav tone 0", "w.script:1: expected "},
        {"expect wave a.wav level -3 within", "w.script:1: expected a tolerance after 'level -3 "
                                              "within'"},
        {"expect wave a.wav silence now", "w.script:1: expected nothing more after 'silence', not "
                                          "'now'"},
        {"expect wave ../a.wav counter", "w.script:1: expected a file of the working folder after "
                                         "'expect wave': "},
        {"expect pcm p.pcm 44100 2 counter", "w.script:1: expected bits a sample after 'expect "
                                             "pcm FILE', not 'counter'"},
        {"expect within 10 wave a.wav counter", "w.script:1: 'no', 'within MS' and 'count' are "
                                                "for log and trace lines, not sound files"},
    };
    for (const auto& c : bad) {
        const auto script = sim::ParseScript(c.line, "w.script");
        EXPECT_TRUE(script.error.starts_with(c.error)) << c.line << "\n" << script.error;
    }
}

} // namespace
