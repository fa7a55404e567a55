// How an injected failure counts the calls it fails. Every way a script arms one follows one of
// three rules (the table "How injected failures count" in docs/script.md says which):
//
//   NthCallOnce  the Nth call from now fails, and only that one      `fault SERVICE N`
//   NextCalls    each of the next N calls fails                      `set camera.NAME_fails N`
//   UntilReset   every call fails while it is armed, until set to 0  `set ddraw.STEP_result V`
//
// A count is no more than a number: the service that holds it guards it with its own lock.
#pragma once

#include <cstdint>

namespace host {

enum class FaultRule { NthCallOnce, NextCalls, UntilReset };

template <FaultRule kRule>
class FaultCount {
public:
    // NthCallOnce: the call that fails (1: the next one); NextCalls: how many fail; UntilReset:
    // any value but 0, kept as armed (a service may answer it). 0 disarms.
    void Arm(std::uint32_t value) { value_ = value; }
    // More calls to fail, after those armed already.
    void Add(std::uint32_t count) requires(kRule == FaultRule::NextCalls) { value_ += count; }
    void Disarm() { value_ = 0; }
    // What the count stands at: what its setting reads back.
    std::uint32_t Armed() const { return value_; }

    // Counts one call: true when this one must fail.
    bool Fires() {
        if (value_ == 0) {
            return false;
        }
        if constexpr (kRule == FaultRule::NthCallOnce) {
            return --value_ == 0;
        } else if constexpr (kRule == FaultRule::NextCalls) {
            --value_;
            return true;
        } else {
            return true;
        }
    }

private:
    std::uint32_t value_ = 0;
};

} // namespace host
