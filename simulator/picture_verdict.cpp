/*
 * Compares the screen, or one rectangle of it, with a stored PNG, or one pixel with a given
 * colour, and puts any mismatch into words. The reference is loaded and its size checked first,
 * then the screen is cropped to the compared rectangle and walked pixel by pixel, building a diff
 * picture along the way. Only a mismatch writes pictures, named after the reference, and a picture
 * that cannot be written adds to the message rather than replacing the verdict. Renewing uses the
 * same rectangle and crop, so a renewed reference has the size the next comparison accepts. No
 * state is kept between calls.
 */
#include "simulator/picture_verdict.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/host/kernel/working_folder.h"

namespace sim {

namespace {

// How a pixel that matches is shown in the diff picture (a quarter of its brightness, so the
// screen's shapes stay visible) and one that differs (pure red).
constexpr std::uint32_t kDiffMark = 0x00FF0000;

std::uint32_t Dimmed(std::uint32_t pixel) {
    // The mask drops the bits the shift moves in from the channel above: 0x00FF8040 shifted is
    // 0x003FE010, and masked it is 0x003F2010, a quarter of each channel. No channel exceeds 0x3F,
    // so a dimmed pixel can never equal kDiffMark.
    return (pixel >> 2) & 0x003F3F3F;
}

int Channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The largest difference of the three channels.
int Difference(std::uint32_t a, std::uint32_t b) {
    // The largest, not the sum: 0x102030 against 0x122530 differs by 2, 5 and 0, which gives 5.
    // The top byte is ignored.
    int largest = 0;
    for (int shift : {16, 8, 0}) {
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    }
    return largest;
}

std::string Colour(std::uint32_t pixel) {
    // Exactly "#", six digits and the terminator; the mask below keeps the number to six digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(pixel & 0xFFFFFF));
    return text;
}

// The rectangle of the screen a picture line compares.
struct Area {
    int x, y, width, height;
};

Area AreaOf(const Expectation::Picture& picture) {
    // The picture's own coordinates count only when `region` is set.
    return picture.region ? Area{picture.x, picture.y, picture.width, picture.height}
                          : Area{0, 0, kScreenWidth, kScreenHeight};
}

// Copies row by row, so the result is packed at the area's width. The area must lie inside the
// screen, as nothing here clips it.
host::RgbImage Crop(const host::RgbImage& screen, const Area& area) {
    host::RgbImage crop;
    crop.width = area.width;
    crop.height = area.height;
    crop.pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const auto row = screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen.width;
        crop.pixels.insert(crop.pixels.end(), row + area.x, row + area.x + area.width);
    }
    return crop;
}

// Writes `image` as a PNG file of the working folder; why it could not, or nothing.
std::optional<std::string> WriteInWorkingFolder(const std::string& name,
                                                const host::RgbImage& image) {
    const host::FolderOpen opened = host::OpenInWorkingFolder(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (opened.descriptor < 0) {
        return host::FolderErrorText(opened.error);
    }
    std::FILE* file = ::fdopen(opened.descriptor, "wb");
    if (file == nullptr) {
        // Saved first, because close may change errno. The descriptor is still ours to close,
        // since only a successful fdopen hands it to the stream.
        const int error = errno;
        ::close(opened.descriptor);
        return std::strerror(error);
    }
    std::string error;
    const bool written = host::WritePng(file, image, error);
    // Closing flushes what is still buffered, so a full disk may show only here. The file is
    // closed in either case, but an earlier error from WritePng is the one reported.
    if (std::fclose(file) != 0 && written) {
        return std::strerror(errno);
    }
    if (!written) {
        return error;
    }
    return std::nullopt;
}

// "shots/tour.png" -> "shots/tour" + `suffix`.
std::string Beside(const std::string& reference, const char* suffix) {
    // Cuts four characters whatever they are, so the name must end in an extension of that length.
    return reference.substr(0, reference.size() - 4) + suffix;
}

std::string Absolute(const std::string& name) {
    // With the error code, an unreadable current folder does not throw; the name is then returned
    // as it was given.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? name : (here / name).string();
}

} // namespace

std::optional<std::string> ReadReference(const Expectation::Picture& picture,
                                         host::RgbImage& reference) {
    const std::string& name = picture.reference;
    const host::FolderOpen opened = host::OpenInWorkingFolder(name, O_RDONLY);
    if (opened.descriptor < 0) {
        return "the reference " + name + " cannot be read: " + host::FolderErrorText(opened.error);
    }
    std::FILE* file = ::fdopen(opened.descriptor, "rb");
    if (file == nullptr) {
        ::close(opened.descriptor);
        return "the reference " + name + " cannot be read: " + std::strerror(errno);
    }
    std::string error;
    std::optional<host::RgbImage> read = host::ReadPng(file, error, kScreenWidth, kScreenHeight);
    // Closed before the result is looked at, so both outcomes release the stream and its
    // descriptor.
    std::fclose(file);
    if (!read) {
        return "the reference " + name + " is no picture of the screen: " + error;
    }
    const Area area = AreaOf(picture);
    // For a rectangle of 100 x 50, both 100 x 50 and 800 x 480 fit; without a rectangle the two
    // conditions are the same.
    const bool fits = (read->width == area.width && read->height == area.height) ||
                      (read->width == kScreenWidth && read->height == kScreenHeight);
    if (!fits) {
        return "the reference " + name + " measures " + std::to_string(read->width) + " x " +
               std::to_string(read->height) + ", not " + std::to_string(area.width) + " x " +
               std::to_string(area.height) +
               (picture.region ? " or the screen's " + std::to_string(kScreenWidth) + " x " +
                                     std::to_string(kScreenHeight)
                               : std::string());
    }
    // `reference` is assigned only here, so a failure leaves the caller's picture untouched.
    reference = std::move(*read);
    return std::nullopt;
}

PictureVerdict CheckScreen(const host::RgbImage& screen, const Expectation::Picture& picture) {
    PictureVerdict verdict;
    host::RgbImage reference;
    if (auto error = ReadReference(picture, reference)) {
        verdict.failure = *error;
        return verdict;
    }
    const Area area = AreaOf(picture);
    // A reference of the rectangle's own size holds only it; one of the screen's size, all.
    const bool whole = reference.width == kScreenWidth && reference.height == kScreenHeight;
    host::RgbImage actual = Crop(screen, area);
    // Copied for its dimensions; the loop overwrites every pixel.
    host::RgbImage diff = actual;
    std::size_t differing = 0;
    int largest = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // Index within the crop. For a rectangle at 10 20, x = 3 and y = 2 fall in a
            // whole-screen reference at (20 + 2) * 800 + 10 + 3 = 17613.
            const std::size_t at = static_cast<std::size_t>(y) * area.width + x;
            const std::uint32_t expected =
                whole
                    ? reference
                          .pixels[static_cast<std::size_t>(area.y + y) * kScreenWidth + area.x + x]
                    : reference.pixels[at];
            const int difference = Difference(actual.pixels[at], expected);
            largest = std::max(largest, difference);
            // A difference equal to the tolerance still matches.
            if (difference > picture.tolerance) {
                ++differing;
                diff.pixels[at] = kDiffMark;
            } else {
                diff.pixels[at] = Dimmed(actual.pixels[at]);
            }
        }
    }
    // A match returns before anything is written, so pictures left by an earlier failure stay as
    // they are.
    if (differing == 0) {
        return verdict;
    }
    const std::string where =
        picture.region ? "the screen at " + std::to_string(area.x) + " " + std::to_string(area.y) +
                             " " + std::to_string(area.width) + " " + std::to_string(area.height)
                       : std::string("the screen");
    std::string message =
        where + " differs from " + picture.reference + ": " + std::to_string(differing) + " of " +
        std::to_string(actual.pixels.size()) + " pixels differ, by up to " +
        std::to_string(largest) + " (within " + std::to_string(picture.tolerance) + ")";
    const std::string actualName = Beside(picture.reference, ".actual.png");
    const std::string diffName = Beside(picture.reference, ".diff.png");
    std::vector<std::string> kept;
    // Each picture is tried on its own: if one fails, the other is still written, and only written
    // ones are attached.
    for (const auto& [name, image] : {std::pair{&actualName, &actual}, {&diffName, &diff}}) {
        if (auto error = WriteInWorkingFolder(*name, *image)) {
            message += "\n  cannot write " + *name + ": " + *error;
        } else {
            kept.push_back(*name);
            verdict.attachments.push_back(Absolute(*name));
        }
    }
    if (!kept.empty()) {
        message += "; see " + kept.front() + (kept.size() > 1 ? " and " + kept.back() : "");
    }
    verdict.failure = message;
    return verdict;
}

PictureVerdict CheckPixel(const host::RgbImage& screen, const Expectation::Picture& picture) {
    PictureVerdict verdict;
    // The coordinates must lie on the screen, as the index is not checked.
    const std::uint32_t seen =
        screen.pixels[static_cast<std::size_t>(picture.y) * screen.width + picture.x];
    if (Difference(seen, picture.color) > picture.tolerance) {
        verdict.failure = "pixel " + std::to_string(picture.x) + " " + std::to_string(picture.y) +
                          " is " + Colour(seen) + ", expected " + Colour(picture.color) +
                          " within " + std::to_string(picture.tolerance);
    }
    return verdict;
}

std::optional<std::string> RenewReference(const host::RgbImage& screen,
                                          const Expectation::Picture& picture) {
    // Opening truncates the old reference, so a write that fails afterwards does not leave the
    // previous picture in place.
    return WriteInWorkingFolder(picture.reference, Crop(screen, AreaOf(picture)));
}

} // namespace sim
