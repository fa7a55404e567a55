#include "platform/host/runtime.h"

#include "platform/host/bench_entry_points.h"
#include "platform/host/drivers/camera_driver.h"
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

void EndPlatformThreads() {
    constexpr std::chrono::milliseconds kPatience{1000};
    Scheduler::Instance().EndThreads(kPatience);
    // No platform thread and no alarm runs now, so nothing asks the camera for a frame.
    if (auto* camera =
            dynamic_cast<CameraDriver*>(DeviceRegistry::Instance().FindDevice("CAM1:"))) {
        camera->SetFrameSource(std::make_unique<PatternSource>());
    }
    WaveService::Instance().EndBackendStreams();
}

} // namespace host
