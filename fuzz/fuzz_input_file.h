// The fuzz targets whose parser reads a file: the input written whole into it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Writes `size` bytes of `data` into the file at `path` (made or emptied first); false when the
// file cannot be opened or a write fails.
inline bool WriteFuzzInput(const char* path, const std::uint8_t* data, std::size_t size) {
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(descriptor, data + done, size - done);
        if (wrote <= 0) {
            close(descriptor);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return close(descriptor) == 0;
}
