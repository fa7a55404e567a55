// The phone's proportional font, played by DejaVu Sans through FreeType.
//
// The phone's "System" font of P points has a character cell of P * 16 / 10 pixels (16 for the
// 10-point dialogs, 13 for the 8-point About box); DejaVu Sans at P * 13 / 10 pixels fills such a
// cell as the phone's font does, and every text of the module's templates fits its control at
// that size. Captions use the bold face at the 10-point size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/host/screen/canvas.h"
#include "platform/host/user/menu_layout.h"

namespace host {

// Where Debian's fonts-dejavu-core puts the faces.
inline constexpr const char* kRegularFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The system font's size, which runtime controls, menus and message boxes use.
inline constexpr int kSystemFontPoints = 10;
// The pixel size of a "System" font of `points` (0: the system font).
int FontPixels(int points);

enum class FontWeight { Regular, Bold };

class Fonts final : public SystemTextWidth {
public:
    // Both faces, or empty with `error` saying which file is missing and where it comes from.
    static std::unique_ptr<Fonts> Load(std::string& error);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    struct Metrics {
        int ascent = 0;  // pixels above the baseline
        int descent = 0; // below it
        int height = 0;  // ascent + descent
    };
    Metrics MetricsOf(int pixels, FontWeight weight) const;
    int Width(std::wstring_view text, int pixels, FontWeight weight) const;
    // The regular face at the system font's size.
    int WidthInSystemFont(std::wstring_view text) const override;
    // Draws `text` with its baseline at `baseline`; returns the x where the next text would go.
    int Draw(Painter& painter, int x, int baseline, std::wstring_view text, int pixels,
             FontWeight weight, Pixel colour) const;

private:
    struct Glyph {
        int left = 0;    // from the pen to the bitmap's left edge
        int top = 0;     // from the baseline up to the bitmap's top row
        int advance = 0; // whole pixels
        int width = 0;
        int rows = 0;
        std::vector<std::uint8_t> coverage;
    };
    struct Faces;

    explicit Fonts(std::unique_ptr<Faces> faces);
    const Glyph& GlyphOf(char32_t character, int pixels, FontWeight weight) const;

    std::unique_ptr<Faces> faces_;
    // The front-end draws while the window thread lays out what the pointer hits, so the faces
    // and the cache are used under one lock. A glyph, once made, stays where it is unchanged.
    mutable std::mutex lock_;
    mutable std::map<std::tuple<FontWeight, int, char32_t>, Glyph> glyphs_;
};

// Text as the window system lays it out: lines broken at blanks to fit `width` (a word longer
// than the width is broken where it must), and at line ends.
std::vector<std::wstring> WrapText(const Fonts& fonts, std::wstring_view text, int width,
                                   int pixels, FontWeight weight);

} // namespace host
