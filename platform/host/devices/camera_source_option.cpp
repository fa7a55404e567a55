/*
 * Turns the text of the `--camera` option into a source kind and its target by matching a fixed
 * prefix; whether the target exists or opens is not checked here.
 */
#include "platform/host/devices/camera_source_option.h"

#include <cstring>

namespace host {

bool ParseCameraSource(const std::string& text, CameraSourceOption& option, std::string& error) {
    struct Prefix {
        const char* text;
        CameraSourceOption::Kind kind;
    };
    static constexpr Prefix kPrefixes[] = {
        {"v4l2:", CameraSourceOption::Kind::Webcam},
        {"file:", CameraSourceOption::Kind::File},
        {"lavfi:", CameraSourceOption::Kind::Graph},
    };
    // Clears what an earlier parse left, so `text` must not refer to a string inside `option`.
    // "pattern" keeps the default kind and target, and `error` is written only on failure.
    option = CameraSourceOption{};
    option.text = text;
    if (text == "pattern") {
        return true;
    }
    for (const Prefix& prefix : kPrefixes) {
        const std::size_t length = std::strlen(prefix.text);
        // Matching is case-sensitive, and text shorter than the prefix simply differs.
        // "v4l2:/dev/video0" matches five characters and leaves "/dev/video0"; later colons stay
        // in the target.
        if (text.compare(0, length, prefix.text) == 0) {
            option.kind = prefix.kind;
            option.target = text.substr(length);
            if (option.target.empty()) {
                error = "--camera " + text + " names no " +
                        (prefix.kind == CameraSourceOption::Kind::Webcam ? "device"
                         : prefix.kind == CameraSourceOption::Kind::File ? "file"
                                                                         : "graph");
                return false;
            }
            return true;
        }
    }
    error = "--camera takes pattern, v4l2:DEVICE, file:PATH or lavfi:GRAPH, not '" + text + "'";
    return false;
}

} // namespace host
