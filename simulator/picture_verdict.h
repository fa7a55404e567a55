// The bench's verdicts on what the screen shows (`expect screen`, `expect pixel`): the screen, or
// a rectangle of it, against a reference picture, each channel of each pixel within a tolerance,
// and one pixel against a colour. A failed picture verdict leaves, beside the run's outputs,
// what the screen showed (NAME.actual.png) and where it differs (NAME.diff.png), for a person to
// look at and for a CI server to attach to the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/screen/png_file.h"
#include "simulator/script.h"

namespace sim {

// The screen's size: what a whole-screen reference measures.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

// A reference picture read as the program's files are (a regular file of the working folder
// with one name, reached through no link): of the screen's size, or for a rectangle of its
// size or of the screen's. Why it cannot serve, or nothing.
std::optional<std::string> ReadReference(const Expectation::Picture& picture,
                                         host::RgbImage& reference);

struct PictureVerdict {
    std::optional<std::string> failure;   // what differs, and the pictures written
    std::vector<std::string> attachments; // those pictures' paths, for the report
};

// `expect screen`: the screen (or its rectangle) against the reference.
PictureVerdict CheckScreen(const host::RgbImage& screen, const Expectation::Picture& picture);
// `expect pixel`: one pixel against its colour.
PictureVerdict CheckPixel(const host::RgbImage& screen, const Expectation::Picture& picture);
// --renew-references: the reference written anew from the screen (its rectangle alone for
// `at X Y W H`). Why it could not be written, or nothing.
std::optional<std::string> RenewReference(const host::RgbImage& screen,
                                          const Expectation::Picture& picture);

} // namespace sim
