/*
 * Converts between RgbImage pixels and PNG files through libpng. The path overloads open the file
 * and hand it to the FILE overloads, which do the work and leave closing to their caller. Pixels
 * pass through a packed buffer of three bytes each, with a table of row pointers for libpng. A
 * libpng error puts its message in the caller's string and jumps back to the setjmp of the running
 * call, which frees the libpng structs and returns failure.
 */
#include "platform/host/screen/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports its errors by longjmp; they become a message here.
void OnPngError(png_structp png, png_const_charp message) {
    // The error pointer is the string given to png_create_write_struct or png_create_read_struct,
    // so it must outlive the png struct.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // An error handler must not return to libpng; the jump lands in the setjmp branch of WritePng
    // or ReadPng.
    png_longjmp(png, 1);
}

// Drops warnings; with a null handler libpng would print them to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

} // namespace

// Opening with "wb" empties an existing file before anything is encoded, so a later failure does
// not bring the old picture back.
bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    return WritePng(file.get(), image, error);
}

bool WritePng(std::FILE* file, const RgbImage& image, std::string& error) {
    std::vector<png_byte> rows(static_cast<std::size_t>(image.width) * 3 *
                               static_cast<std::size_t>(image.height));
    // The loop runs over pixels but fills a buffer sized from width and height, so pixels must
    // hold width * height entries. A pixel 0x00123456 becomes the bytes 0x12, 0x34, 0x56.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rows[i * 3] = static_cast<png_byte>(image.pixels[i] >> 16);
        rows[i * 3 + 1] = static_cast<png_byte>(image.pixels[i] >> 8);
        rows[i * 3 + 2] = static_cast<png_byte>(image.pixels[i]);
    }
    std::vector<png_bytep> rowPointers(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rowPointers[static_cast<std::size_t>(y)] =
            rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng has no memory";
        return false;
    }
    // Errors in the libpng calls below come back here with the message already in error. The
    // vectors are built before this point, so the jump skips no destructor and they are released
    // by the normal return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Bytes may still sit in the stdio buffer after png_write_end, so a full disk may show up only
    // at this flush; ferror also catches a write that failed earlier.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<RgbImage> ReadPng(const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return ReadPng(file.get(), error);
}

std::optional<RgbImage> ReadPng(std::FILE* file, std::string& error, int mostWidth,
                                int mostHeight) {
    png_byte signature[8];
    // Reading starts at the file's current position; a file shorter than eight bytes gets the same
    // message as one with a wrong signature.
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = "not a PNG file";
        return std::nullopt;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "libpng has no memory";
        return std::nullopt;
    }
    // Declared ahead of setjmp so that a jump out of the decoding leaves them alive, to be
    // destroyed by the return.
    RgbImage image;
    std::vector<png_byte> rows;
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file);
    // The signature has already been consumed from the file, so libpng must be told not to look
    // for it again.
    png_set_sig_bytes(png, sizeof signature);
    png_read_info(png, info);
    // The size is known from the header: a picture too large is refused before it is decoded.
    if (png_get_image_width(png, info) > static_cast<png_uint_32>(mostWidth) ||
        png_get_image_height(png, info) > static_cast<png_uint_32>(mostHeight)) {
        error = "a picture of " + std::to_string(png_get_image_width(png, info)) + " x " +
                std::to_string(png_get_image_height(png, info)) + ", larger than " +
                std::to_string(mostWidth) + " x " + std::to_string(mostHeight);
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    // Whatever the file holds comes out as 8-bit RGB.
    png_set_expand(png);
    // Together with the expansion above, this brings palette, low-depth grey, 16-bit and
    // transparent pictures to three bytes a pixel, which the unpacking loop below relies on. Alpha
    // is dropped, not blended.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Applies the conversions to the info struct; without it png_get_rowbytes would give the row
    // size of the stored format and the buffer would not fit the converted rows.
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    rows.resize(rowBytes * static_cast<std::size_t>(image.height));
    rowPointers.resize(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rowPointers[static_cast<std::size_t>(y)] =
            rows.data() + static_cast<std::size_t>(y) * rowBytes;
    }
    png_read_image(png, rowPointers.data());
    // Reads the chunks after the pixels too, so an error there also fails the read.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.pixels.resize(static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const png_byte* row = rowPointers[static_cast<std::size_t>(y)];
        for (int x = 0; x < image.width; ++x) {
            // Reverses the packing of WritePng: in a picture 3 wide, x = 1 and y = 2 give index 7,
            // and the top byte stays zero.
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(x)] =
                (static_cast<std::uint32_t>(row[x * 3]) << 16) |
                (static_cast<std::uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
        }
    }
    return image;
}

} // namespace host
