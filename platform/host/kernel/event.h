// Events: automatic or manual reset.
#pragma once

#include "platform/host/kernel/scheduler.h"

namespace host {

class EventObject final : public Waitable {
public:
    EventObject(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}
    Kind GetKind() const override { return Kind::Event; }
    bool IsReadyFor(const ThreadObject&) const override { return signaled_; }
    void Acquire(ThreadObject&) override {
        if (!manualReset_) {
            signaled_ = false;
        }
    }

    void Set();
    void Reset();

private:
    const bool manualReset_;
    bool signaled_; // guarded by the kernel lock
};

} // namespace host
