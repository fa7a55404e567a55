#include <string>

#include "platform/display_escape.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_names.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/trace.h"

namespace host {
namespace {

class DeviceContextObject final : public KernelObject {
public:
    Kind GetKind() const override { return Kind::DeviceContext; }
};

// What an escape that could not be sent answers: 0, the driver's "not done".
constexpr int kFailedEscape = 0;

} // namespace
} // namespace host

HDC GetDC(HWND) {
    return reinterpret_cast<HDC>(host::InsertObject(std::make_shared<host::DeviceContextObject>()));
}

int ReleaseDC(HWND, HDC context) {
    const std::uint32_t value = host::ToValue(reinterpret_cast<HANDLE>(context));
    auto object = value == 0 ? nullptr : host::Scheduler::Instance().Handles().Find(value);
    if (!object || object->GetKind() != host::KernelObject::Kind::DeviceContext) {
        return 0;
    }
    host::Scheduler::Instance().Handles().Remove(value);
    return 1;
}

int ExtEscape(HDC context, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    auto object = host::FindObjectAs<host::DeviceContextObject>(
        reinterpret_cast<HANDLE>(context), host::KernelObject::Kind::DeviceContext);
    if (!object || inputSize < 0 || outputSize < 0) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::span<const std::uint8_t> in;
    if (input != nullptr) {
        in = std::span(reinterpret_cast<const std::uint8_t*>(input),
                       static_cast<std::size_t>(inputSize));
    }
    std::span<std::uint8_t> out;
    if (output != nullptr) {
        out = std::span(reinterpret_cast<std::uint8_t*>(output),
                        static_cast<std::size_t>(outputSize));
    }
    std::string record =
        "escape " + std::to_string(escape) +
        host::NameAfterCode(host::DisplayDriver::EscapeName(static_cast<std::uint32_t>(escape))) +
        " in=" + host::HexBytes(in) + " out=" + std::to_string(outputSize) + " -> ";
    int result = host::kFailedEscape;
    if (!host::Faults::Instance().ShouldFail(host::FaultPoint::Escape)) {
        result = host::DeviceRegistry::Instance().Display().Escape(
            static_cast<std::uint32_t>(escape), in, out);
    }
    record += std::to_string(result) + " ret=" + (result > 0 ? host::HexBytes(out) : "-");
    host::Trace::Instance().Record(record);
    return result;
}
