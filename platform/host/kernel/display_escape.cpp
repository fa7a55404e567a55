/*
 * Hands out device-context handles and passes escapes made through them to the display driver.
 * GetDC puts an object into the kernel's handle table, ExtEscape accepts only a handle that names
 * such an object, and ReleaseDC takes it out again. A context carries no state of its own, so
 * escapes reach the same registry display whichever context they come through.
 */
#include <string>

#include "platform/display_escape.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_names.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/kernel_result.h"
#include "platform/host/trace.h"

namespace host {
namespace {

class DeviceContextObject final : public KernelObject {
public:
    // The kind is all that tells a context from the table's other objects, and the lookups below
    // depend on it.
    Kind GetKind() const override { return Kind::DeviceContext; }
};

// What an escape that could not be sent answers: 0, the driver's "not done".
constexpr int kFailedEscape = 0;

// The escape sent to the display driver, and its record; an escape that fails sets no
// last-error, its answer says it all.
int SendEscape(int escape, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               int outputSize) {
    // Built before the driver runs, so the input is shown as the caller passed it even if both
    // buffers share memory.
    std::string record =
        "escape " + std::to_string(escape) +
        NameAfterCode(DisplayDriver::EscapeName(static_cast<std::uint32_t>(escape))) +
        " in=" + HexBytes(in) + " out=" + std::to_string(outputSize) + " -> ";
    int result = kFailedEscape;
    if (!Faults::Instance().ShouldFail(FaultPoint::Escape)) {
        result = DeviceRegistry::Instance().Display().Escape(static_cast<std::uint32_t>(escape), in,
                                                             out);
    }
    // Output bytes are shown only for a positive result; an answer of 0 ends the record with "-> 0
    // ret=-".
    record += std::to_string(result) + " ret=" + (result > 0 ? HexBytes(out) : "-");
    Trace::Instance().Record(record);
    return result;
}

} // namespace
} // namespace host

HDC GetDC(HWND) {
    return reinterpret_cast<HDC>(host::InsertObject(std::make_shared<host::DeviceContextObject>()));
}

int ReleaseDC(HWND, HDC context) {
    const std::uint32_t value = host::ToValue(reinterpret_cast<HANDLE>(context));
    auto object = value == 0 ? nullptr : host::Scheduler::Instance().Handles().Find(value);
    // The kind is checked before the removal, so a handle of another kind is refused and stays in
    // the table.
    if (!object || object->GetKind() != host::KernelObject::Kind::DeviceContext) {
        return 0;
    }
    host::Scheduler::Instance().Handles().Remove(value);
    return 1;
}

int ExtEscape(HDC context, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    auto object = host::FindObjectAs<host::DeviceContextObject>(
        reinterpret_cast<HANDLE>(context), host::KernelObject::Kind::DeviceContext);
    // Negative sizes must stop here, because the casts to size_t below would turn them into huge
    // spans. A bad handle takes precedence over a bad size in the error.
    if (!object || inputSize < 0 || outputSize < 0) {
        return host::Answer(
            host::KernelFailure(0, object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE));
    }
    // A null pointer gives an empty span whatever size came with it.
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
    return host::SendEscape(escape, in, out, outputSize);
}
