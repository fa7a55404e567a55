// Loaded into a simulator run with LD_PRELOAD: loses one block of a size no one else asks for
// before the run starts, so that a leak check that runs must report it.
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kLostBytes = 4321;

__attribute__((noinline)) void LoseABlock() {
    char* volatile block = static_cast<char*>(std::malloc(kLostBytes));
    std::memset(block, 1, kLostBytes);
    block = nullptr;
}

__attribute__((constructor)) void LeakAtStart() {
    LoseABlock();
}

} // namespace
