/*
 * Flattens the registered devices' request tables and the display driver's escape catalogue into
 * one list, and turns single names into trace suffixes and settings names.
 */
#include "platform/host/drivers/request_names.h"

#include <cctype>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_bytes.h"
#include "platform/host/trace.h"

namespace host {

std::vector<NamedCode> AllRequestNames() {
    std::vector<NamedCode> names;
    for (const auto& device : DeviceRegistry::Instance().Devices()) {
        const std::string record = "ioctl " + Quoted(device->DeviceName());
        for (const NamedRequest& request : device->NamedRequests()) {
            // The name is copied as a view, so its characters must outlive the returned list.
            names.push_back({record, request.code, Hex(request.code), request.name});
        }
    }
    for (const DisplayDriver::EscapeInfo& escape : DisplayDriver::kCatalogue) {
        names.push_back({"escape", escape.code, std::to_string(escape.code), escape.name});
    }
    return names;
}

std::string NameAfterCode(std::string_view name) {
    return name.empty() ? std::string() : std::string(" ").append(name);
}

std::string SettingsNameOf(std::string_view name) {
    // Only the first '_' splits: "A_B_C" gives "b_c", and a name without one is kept whole.
    const std::size_t separator = name.find('_');
    std::string lower(separator == std::string_view::npos ? name : name.substr(separator + 1));
    for (char& c : lower) {
        // std::tolower is undefined for negative values other than EOF, which a plain char may
        // hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

} // namespace host
