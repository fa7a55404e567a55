#include "platform/host/runtime.h"

#include "platform/host/bench_entry_points.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/trace.h"
#include "platform/host/user/system_classes.h"
#include "platform/host/wave/wave_service.h"

namespace host {

void ResetPlatform(ClockMode mode, IdlePolicy policy) {
    Scheduler::Instance().Reset(mode, policy);
    ResetWindowSystem();
    Faults::Instance().Clear();
    BenchEntryPoints::Instance().Reset();
    DeviceRegistry::Instance().ResetAll();
    WaveService::Instance().Reset();
    Trace::Instance().Clear();
    DebugLog::Instance().Clear();
}

} // namespace host
