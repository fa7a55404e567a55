/*
 * Loads a regular and a bold FreeType face and turns characters into coverage bitmaps, which text
 * measuring, drawing and wrapping share. Load either hands out an object with both faces open or
 * returns null with an error text. Glyphs are rendered on first use and kept in a cache keyed by
 * weight, pixel size and character. Width and Draw add up the same cached advances, so measured
 * text ends exactly where drawn text does. FreeType keeps the current size and glyph inside the
 * face, so each use of a face happens under the lock.
 */
#include "platform/host/screen/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

namespace host {

// Owns the FreeType handles. The faces are released before the library they were opened from,
// because closing the library also destroys its faces. A load that stopped halfway leaves null
// handles, which the destructor skips.
struct Fonts::Faces {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;

    ~Faces() {
        if (regular != nullptr) {
            FT_Done_Face(regular);
        }
        if (bold != nullptr) {
            FT_Done_Face(bold);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    FT_Face Of(FontWeight weight) const { return weight == FontWeight::Bold ? bold : regular; }
};

int FontPixels(int points) {
    const int size = points > 0 ? points : kSystemFontPoints;
    // Rounds to the nearest pixel: 10 points give 135 / 10 = 13, and 8 points give 109 / 10 = 10.
    // Zero and negative sizes have already become the system size.
    return (size * 13 + 5) / 10;
}

std::unique_ptr<Fonts> Fonts::Load(std::string& error) {
    auto faces = std::make_unique<Faces>();
    if (FT_Init_FreeType(&faces->library) != 0) {
        error = "FreeType does not start";
        return nullptr;
    }
    // Each face is opened straight into its field of `faces`, so when the second file fails, the
    // early return still releases the first face and the library.
    for (const auto& [path, face] :
         {std::pair{kRegularFontPath, &faces->regular}, std::pair{kBoldFontPath, &faces->bold}}) {
        // Checked apart from the load so that a missing file gets the message naming its package,
        // and a file FreeType rejects gets another.
        struct stat info {};
        if (stat(path, &info) != 0) {
            error = std::string("the screen's font ") + path +
                    " is missing; it comes with the Debian package fonts-dejavu-core";
            return nullptr;
        }
        if (FT_New_Face(faces->library, path, 0, face) != 0) {
            error = std::string("the screen's font ") + path + " does not load";
            return nullptr;
        }
    }
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<Fonts>(new Fonts(std::move(faces)));
}

Fonts::Fonts(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}

Fonts::~Fonts() = default;

Fonts::Metrics Fonts::MetricsOf(int pixels, FontWeight weight) const {
    std::lock_guard guard(lock_);
    FT_Face face = faces_->Of(weight);
    // The size is a setting of the face that the last caller may have changed, so it is set again
    // before the metrics are read. A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    Metrics metrics;
    // FreeType counts in 64ths of a pixel; adding 32 before the shift rounds to nearest, so 800
    // becomes 832 >> 6 = 13. The descender is negative below the baseline, hence the sign change
    // on the next line.
    metrics.ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    metrics.descent = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    metrics.height = metrics.ascent + metrics.descent;
    return metrics;
}

// The returned reference is used after the lock is released. That holds because map nodes do not
// move on insertion and no entry is erased or altered. The mutex is not recursive, so a caller
// must not hold it.
const Fonts::Glyph& Fonts::GlyphOf(char32_t character, int pixels, FontWeight weight) const {
    const auto key = std::make_tuple(weight, pixels, character);
    std::lock_guard guard(lock_);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        return it->second;
    }
    Glyph glyph;
    FT_Face face = faces_->Of(weight);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    // On failure the glyph keeps its zero fields and is cached all the same: it takes no space,
    // draws nothing and is not tried again.
    if (FT_Load_Char(face, character, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) *
                              static_cast<std::size_t>(glyph.rows));
        // The slot's bitmap is overwritten by the next load, so it is copied. Rows go one at a
        // time because the pitch, the distance between source rows, can exceed the width, while
        // `coverage` is packed without gaps.
        for (int row = 0; row < glyph.rows; ++row) {
            const unsigned char* source = slot->bitmap.buffer + row * slot->bitmap.pitch;
            std::copy(source, source + glyph.width,
                      glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) *
                                                   static_cast<std::ptrdiff_t>(glyph.width));
        }
    }
    return glyphs_.emplace(key, std::move(glyph)).first->second;
}

int Fonts::Width(std::wstring_view text, int pixels, FontWeight weight) const {
    int width = 0;
    for (wchar_t character : text) {
        width += GlyphOf(static_cast<char32_t>(character), pixels, weight).advance;
    }
    return width;
}

int Fonts::WidthInSystemFont(std::wstring_view text) const {
    return Width(text, FontPixels(kSystemFontPoints), FontWeight::Regular);
}

int Fonts::Draw(Painter& painter, int x, int baseline, std::wstring_view text, int pixels,
                FontWeight weight, Pixel colour) const {
    for (wchar_t character : text) {
        const Glyph& glyph = GlyphOf(static_cast<char32_t>(character), pixels, weight);
        const int left = x + glyph.left;
        const int top = baseline - glyph.top;
        // A glyph outside the painter's area skips the pixel loop, but the pen below still
        // advances, so the returned x does not depend on clipping.
        if (painter.Touches(MakeRect(left, top, left + glyph.width, top + glyph.rows))) {
            for (int row = 0; row < glyph.rows; ++row) {
                for (int column = 0; column < glyph.width; ++column) {
                    painter.BlendPoint(left + column, top + row, colour,
                                       glyph.coverage[static_cast<std::size_t>(row) *
                                                          static_cast<std::size_t>(glyph.width) +
                                                      static_cast<std::size_t>(column)]);
                }
            }
        }
        x += glyph.advance;
    }
    return x;
}

std::vector<std::wstring> WrapText(const Fonts& fonts, std::wstring_view text, int width,
                                   int pixels, FontWeight weight) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // With `<=` an empty text gives one empty line, and a text ending in a line feed gives an
    // empty last line.
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        std::wstring_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == L'\r') {
            paragraph.remove_suffix(1);
        }
        std::wstring line;
        std::size_t i = 0;
        do {
            // The next word with the blanks before it.
            std::size_t wordEnd = i;
            while (wordEnd < paragraph.size() && paragraph[wordEnd] == L' ') {
                ++wordEnd;
            }
            while (wordEnd < paragraph.size() && paragraph[wordEnd] != L' ') {
                ++wordEnd;
            }
            const std::wstring_view piece = paragraph.substr(i, wordEnd - i);
            // A piece carries its leading blanks, so they count towards the width. They are
            // dropped when the word moves to a new line, but kept at the start of a paragraph,
            // where `line` is still empty.
            if (line.empty() || fonts.Width(line + std::wstring(piece), pixels, weight) <= width) {
                line += piece;
            } else {
                lines.push_back(line);
                std::size_t first = piece.find_first_not_of(L' ');
                line = first == std::wstring_view::npos ? std::wstring()
                                                        : std::wstring(piece.substr(first));
            }
            // A word wider than the line alone is broken where it must.
            while (fonts.Width(line, pixels, weight) > width && line.size() > 1) {
                // Looks for the longest prefix that fits, but takes at least one character, so the
                // loop ends even for a tiny width. With 8-pixel letters and a width of 50, a
                // 10-letter word gives a line of 6 (48 pixels) and leaves 4.
                std::size_t fit = line.size() - 1;
                while (fit > 1 && fonts.Width(std::wstring_view(line).substr(0, fit), pixels,
                                              weight) > width) {
                    --fit;
                }
                lines.push_back(line.substr(0, fit));
                line.erase(0, fit);
            }
            i = wordEnd;
        } while (i < paragraph.size());
        lines.push_back(line);
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

} // namespace host
