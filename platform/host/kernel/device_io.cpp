#include <string>

#include "platform/file_io.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_bytes.h"
#include "platform/host/drivers/request_names.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/kernel_result.h"
#include "platform/host/trace.h"

namespace host {

namespace {

// Ties a handle to its driver. The driver is held by reference and must outlive the object.
// Destroying the object does not close the driver: that takes OnClose, which CloseHandle calls.
class DeviceObject final : public KernelObject {
public:
    explicit DeviceObject(StreamDriver& driver) : driver_(driver) {}
    Kind GetKind() const override { return Kind::Device; }
    void OnClose() override {
        driver_.Close();
        Trace::Instance().Record("close " + Quoted(driver_.DeviceName()));
    }
    StreamDriver& Driver() { return driver_; }

private:
    StreamDriver& driver_;
};

} // namespace

KernelResult<HANDLE> OpenDevice(StreamDriver& driver, DWORD access, DWORD shareMode) {
    const std::string name = Quoted(driver.DeviceName());
    if (Faults::Instance().ShouldFail(FaultPoint::DeviceOpen) || !driver.Open(access, shareMode)) {
        Trace::Instance().Record("open " + name + " fail");
        return {INVALID_HANDLE_VALUE, ERROR_DEV_NOT_EXIST};
    }
    Trace::Instance().Record("open " + name + " ok");
    return InsertObject(std::make_shared<DeviceObject>(driver));
}

namespace {

// One request to the device's driver. `bytesReturned`, when given, says how much of `out` the
// driver filled: all of it on success, none on failure (and it is left alone for no device).
KernelResult<BOOL> SendDeviceRequest(HANDLE device, DWORD code, std::span<const std::uint8_t> in,
                                     std::span<std::uint8_t> out, DWORD outSize,
                                     LPDWORD bytesReturned) {
    auto object = FindObjectAs<DeviceObject>(device, KernelObject::Kind::Device);
    if (!object) {
        return {FALSE, ERROR_INVALID_HANDLE};
    }
    // The record shows what the caller passed: input bytes before the call, the output buffer's
    // size, the result and what the driver wrote.
    // Formatted only when a trace wants it.
    const bool tracing = Tracing();
    std::string record;
    if (tracing) {
        record = "ioctl " + Quoted(object->Driver().DeviceName()) + " " + Hex(code) +
                 NameAfterCode(object->Driver().RequestName(code)) + " in=" + HexBytes(in) +
                 " out=" + std::to_string(outSize) + " -> ";
    }
    bool ok = !Faults::Instance().ShouldFail(FaultPoint::DeviceRequest);
    if (ok) {
        ok = object->Driver().IoControl(code, in, out);
    }
    if (tracing) {
        record += ok ? "ok ret=" + HexBytes(out) : "fail ret=-";
        Trace::Instance().Record(record);
    }
    if (bytesReturned != nullptr) {
        *bytesReturned = ok ? outSize : 0;
    }
    if (!ok) {
        return {FALSE, ERROR_GEN_FAILURE};
    }
    return TRUE;
}

} // namespace

} // namespace host

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED) {
    std::span<const std::uint8_t> in;
    if (inBuffer != nullptr) {
        in = std::span(static_cast<const std::uint8_t*>(inBuffer), inSize);
    }
    std::span<std::uint8_t> out;
    if (outBuffer != nullptr) {
        out = std::span(static_cast<std::uint8_t*>(outBuffer), outSize);
    }
    return host::Answer(host::SendDeviceRequest(device, code, in, out, outSize, bytesReturned));
}
