// The camera driver as the program reaches it: "CAM1:" opened by name, requests with their
// records.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/kernel/handles.h"
#include "platform/kernel.h"

namespace cameratest {

using Bytes = std::vector<std::uint8_t>;
using Descriptor = std::array<std::uint8_t, host::CameraDriver::kDescriptorSize>;

// Looks the driver up again on each call. "CAM1:" has to be registered as a CameraDriver, since a
// reference cannot be null.
inline host::CameraDriver& Camera() {
    return *dynamic_cast<host::CameraDriver*>(host::DeviceRegistry::Instance().FindDevice("CAM1:"));
}

inline std::uint32_t WordAt(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t value;
    // Copied with memcpy because the offset need not be aligned for a 32-bit read.
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// The program's set-up record: 30 at 136, the frame-ready event at 176, zeros elsewhere.
inline Bytes SetupRecord(HANDLE frameReady) {
    Bytes record(host::CameraDriver::kSetupSize, 0);
    const std::uint32_t thirty = 30;
    // Handles travel as 32-bit values, whatever the pointer size here, so four bytes are enough.
    const std::uint32_t event = host::ToValue(frameReady);
    std::memcpy(record.data() + 136, &thirty, 4);
    std::memcpy(record.data() + 176, &event, 4);
    return record;
}

// The input is a copy because DeviceIoControl takes a non-const pointer; an empty side goes as
// null with size 0. On failure out still receives outSize bytes, zero where the driver wrote
// nothing.
inline bool Request(HANDLE device, DWORD code, Bytes in, std::size_t outSize, Bytes* out) {
    Bytes buffer(outSize, 0);
    const BOOL ok = DeviceIoControl(
        device, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
        outSize == 0 ? nullptr : buffer.data(), static_cast<DWORD>(outSize), nullptr, nullptr);
    if (out != nullptr) {
        *out = buffer;
    }
    return ok != FALSE;
}

inline HANDLE OpenCamera() {
    return CreateFileW(L"CAM1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// CAMERA_INIT, CAMERA_QUERY and CAMERA_START, as the program sends them.
inline bool StartCapture(HANDLE device, HANDLE frameReady) {
    const Bytes setup = SetupRecord(frameReady);
    // Sent in this order; && stops at the first one refused, so nothing starts after a failed
    // init.
    return Request(device, host::CameraDriver::kInit, setup, 4, nullptr) &&
           Request(device, host::CameraDriver::kQuery, {}, 4, nullptr) &&
           Request(device, host::CameraDriver::kStart, setup, 4, nullptr);
}

inline Descriptor GetFrame(HANDLE device) {
    // Zeroed first, so a get that writes nothing returns a descriptor whose FrameOf is null.
    Descriptor descriptor{};
    DeviceIoControl(device, host::CameraDriver::kGetFrame, nullptr, 0, descriptor.data(),
                    static_cast<DWORD>(descriptor.size()), nullptr, nullptr);
    return descriptor;
}

inline bool ReleaseFrame(HANDLE device, Descriptor descriptor) {
    return DeviceIoControl(device, host::CameraDriver::kReleaseFrame, descriptor.data(),
                           static_cast<DWORD>(descriptor.size()), nullptr, 0, nullptr,
                           nullptr) != FALSE;
}

inline void StopCapture(HANDLE device, HANDLE frameReady) {
    const std::uint32_t event = host::ToValue(frameReady);
    Bytes handle(4);
    std::memcpy(handle.data(), &event, 4);
    // The stop goes before the deinit, which alone carries the event's value.
    Request(device, host::CameraDriver::kStop, {}, 4, nullptr);
    Request(device, host::CameraDriver::kDeinit, handle, 4, nullptr);
}

// Pixel (x, y) of a 720 x 480 UYVY frame: its own luma and its pair's colour.
inline host::TestPattern::Yuv PixelAt(const std::uint8_t* frame, std::uint32_t x, std::uint32_t y) {
    // Two pixels share four bytes, so x / 2 comes first: x = 135 gives group 67, byte 268, and
    // being odd takes its luma from byte 3.
    const std::uint8_t* group = frame + y * host::TestPattern::kPitch + x / 2 * 4;
    return {group[x % 2 == 0 ? 1 : 3], group[0], group[2]};
}

inline const std::uint8_t* FrameOf(const Descriptor& descriptor) {
    // The address travels as the 32-bit word at offset 0 and is widened before the cast; zero
    // becomes null.
    return reinterpret_cast<const std::uint8_t*>(
        static_cast<std::uintptr_t>(WordAt(descriptor.data(), 0)));
}

} // namespace cameratest
