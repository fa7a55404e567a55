#include <string>

#include "platform/file_io.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_names.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/trace.h"

namespace host {

namespace {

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

std::string Hex32(DWORD value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            text += kDigits[digit];
            started = true;
        }
    }
    return text;
}

} // namespace

HANDLE OpenDevice(StreamDriver& driver, DWORD access, DWORD shareMode) {
    const std::string name = Quoted(driver.DeviceName());
    if (Faults::Instance().ShouldFail(FaultPoint::DeviceOpen) || !driver.Open(access, shareMode)) {
        Trace::Instance().Record("open " + name + " fail");
        SetLastError(ERROR_DEV_NOT_EXIST);
        return INVALID_HANDLE_VALUE;
    }
    Trace::Instance().Record("open " + name + " ok");
    return InsertObject(std::make_shared<DeviceObject>(driver));
}

} // namespace host

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED) {
    auto object = host::FindObjectAs<host::DeviceObject>(device, host::KernelObject::Kind::Device);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::span<const std::uint8_t> in;
    if (inBuffer != nullptr) {
        in = std::span(static_cast<const std::uint8_t*>(inBuffer), inSize);
    }
    std::span<std::uint8_t> out;
    if (outBuffer != nullptr) {
        out = std::span(static_cast<std::uint8_t*>(outBuffer), outSize);
    }
    // The record shows what the caller passed: input bytes before the call, the output buffer's
    // size, the result and what the driver wrote.
    // Formatted only when a trace wants it.
    const bool tracing = host::Tracing();
    std::string record;
    if (tracing) {
        record = "ioctl " + host::Quoted(object->Driver().DeviceName()) + " " + host::Hex32(code) +
                 host::NameAfterCode(object->Driver().RequestName(code)) +
                 " in=" + host::HexBytes(in) + " out=" + std::to_string(outSize) + " -> ";
    }
    bool ok = !host::Faults::Instance().ShouldFail(host::FaultPoint::DeviceRequest);
    if (ok) {
        ok = object->Driver().IoControl(code, in, out);
    }
    if (tracing) {
        record += ok ? "ok ret=" + host::HexBytes(out) : "fail ret=-";
        host::Trace::Instance().Record(record);
    }
    if (bytesReturned != nullptr) {
        *bytesReturned = ok ? outSize : 0;
    }
    if (!ok) {
        SetLastError(ERROR_GEN_FAILURE);
    }
    return ok ? TRUE : FALSE;
}
