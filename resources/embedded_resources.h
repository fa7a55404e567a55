// The module's compiled resources (the .res image windres makes of quorvix.rc), embedded in
// the program so that the platform can find and load them as the phone loads them from the
// module. The image starts on a 4-byte boundary, as the records inside it expect.
#pragma once

#include <cstddef>

extern const unsigned char kQuorvixResources[];
extern const std::size_t kQuorvixResourcesSize;
