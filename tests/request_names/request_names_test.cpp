// The names the trace writes after a request code come from the simulated drivers' tables; the
// platform may not include the application's headers, so this test holds the two together: every
// name in a driver's table is the application's constant of that code, every request code the
// application defines has its name there, and a driver looks a name up by its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_requests.h"
#include "camera/camera_control.h"
#include "display/display_escape.h"
#include "hook/hook_requests.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_names.h"
#include "video/camera_connection.h"

namespace {

// The application's constants: the record their requests appear in, the value and the name.
struct ApplicationCode {
    // The start of the trace record, device name and quotes included; display escapes have no
    // device name and use the bare word. It must equal the record text of the driver tables
    // exactly, since both lookups compare it.
    const char* record;
    std::uint32_t code;
    const char* name;
};

// The # operator turns the argument into text as it is spelled, while the cast takes its value
// from the application's header. CAMERA(CAMERA_INIT) thus gives the camera's record, the value of
// CAMERA_INIT and the text "CAMERA_INIT", so name and value cannot drift apart; a constant renamed
// in its header stops this file from compiling.
#define CAMERA(name)                                                                               \
    { "ioctl \"CAM1:\"", static_cast<std::uint32_t>(name), #name }
#define AUDIO(name)                                                                                \
    { "ioctl \"WAV1:\"", static_cast<std::uint32_t>(name), #name }
#define HOOK(name)                                                                                 \
    { "ioctl \"EHK1:\"", static_cast<std::uint32_t>(name), #name }
#define ESCAPE(name)                                                                               \
    { "escape", static_cast<std::uint32_t>(name), #name }

// Each constant belongs here exactly once. The tests below compare the number of entries both with
// the driver tables and with the constants found in the headers, so a new request needs its
// constant, a line here and a name in the driver's table.
const ApplicationCode kApplicationCodes[] = {
    // video/camera_connection.h
    CAMERA(CAMERA_START),
    CAMERA(CAMERA_STOP),
    CAMERA(CAMERA_QUERY),
    CAMERA(CAMERA_GET_FRAME),
    CAMERA(CAMERA_INIT),
    CAMERA(CAMERA_DEINIT),
    CAMERA(CAMERA_RELEASE_FRAME),
    // camera/camera_control.h
    CAMERA(CAMERA_GET_FRAME_RATE),
    CAMERA(CAMERA_SET_FRAME_RATE),
    CAMERA(CAMERA_SET_MIRROR),
    CAMERA(CAMERA_SET_SPECIAL_EFFECT),
    CAMERA(CAMERA_GET_SPECIAL_EFFECT),
    CAMERA(CAMERA_GET_GAMMA),
    CAMERA(CAMERA_SET_GAMMA),
    CAMERA(CAMERA_GET_CONTRAST),
    CAMERA(CAMERA_SET_CONTRAST),
    CAMERA(CAMERA_GET_SATURATION),
    CAMERA(CAMERA_SET_SATURATION),
    CAMERA(CAMERA_GET_AUTO_WHITE_BALANCE),
    CAMERA(CAMERA_SET_AUTO_WHITE_BALANCE),
    CAMERA(CAMERA_GET_AUTO_EXPOSURE),
    CAMERA(CAMERA_SET_AUTO_EXPOSURE),
    CAMERA(CAMERA_GET_APERTURE_CORRECTION),
    CAMERA(CAMERA_SET_APERTURE_CORRECTION),
    CAMERA(CAMERA_GET_APERTURE_GAIN),
    CAMERA(CAMERA_SET_APERTURE_GAIN),
    CAMERA(CAMERA_GET_BRIGHTNESS_TARGET),
    CAMERA(CAMERA_SET_BRIGHTNESS_TARGET),
    CAMERA(CAMERA_GET_STABILITY),
    CAMERA(CAMERA_SET_STABILITY),
    CAMERA(CAMERA_SET_FLICKER_AVOIDANCE),
    // audio/audio_requests.h
    AUDIO(AUDIO_SET_WAVEIN_ROUTE),
    AUDIO(AUDIO_SET_WAVEIN_VOLUME),
    AUDIO(AUDIO_GET_WAVEIN_VOLUME),
    AUDIO(AUDIO_SET_PARAM_10),
    AUDIO(AUDIO_GET_PARAM_11),
    AUDIO(AUDIO_SET_WAVEOUT_ROUTE),
    AUDIO(AUDIO_SET_WAVEOUT_VOLUME),
    AUDIO(AUDIO_GET_WAVEOUT_VOLUME),
    AUDIO(AUDIO_SET_PARAM_17),
    AUDIO(AUDIO_GET_PARAM_18),
    AUDIO(AUDIO_SET_ANALOG_LOOPBACK),
    // hook/hook_requests.h
    HOOK(EHOOK_REGISTER_EVENTS),
    HOOK(EHOOK_SEND_CODE),
    HOOK(EHOOK_GET_RX_CODE),
    HOOK(EHOOK_GET_TX_STATUS),
    // display/display_escape.h
    ESCAPE(DISPLAY_RESIZER_INIT),
    ESCAPE(DISPLAY_RESIZER_START),
    ESCAPE(DISPLAY_RESIZER_DEINIT),
    ESCAPE(DISPLAY_SET_BACKLIGHT_LEVEL),
    ESCAPE(DISPLAY_GET_BACKLIGHT_LEVEL),
    ESCAPE(DISPLAY_SET_BACKLIGHT),
    ESCAPE(DISPLAY_SET_VPSS),
    ESCAPE(DISPLAY_GET_POWER_SOURCE),
    ESCAPE(DISPLAY_VIDEO_NOTIFY),
    ESCAPE(DISPLAY_SET_COLOR_KEY),
    ESCAPE(DISPLAY_GET_COLOR_KEY),
    ESCAPE(DISPLAY_SET_TRANSPARENCY),
    ESCAPE(DISPLAY_GET_TRANSPARENCY),
    ESCAPE(DISPLAY_SET_BLEND_RATIO),
    ESCAPE(DISPLAY_GET_BLEND_RATIO),
};

#undef CAMERA
#undef AUDIO
#undef HOOK
#undef ESCAPE

// Looks an entry up by record and code together, because a code has its meaning only for the
// device it is sent to. The pointer leads into the constant table and stays valid; null means that
// the application has no such code there.
const ApplicationCode* FindApplicationCode(const std::string& record, std::uint32_t code) {
    for (const ApplicationCode& known : kApplicationCodes) {
        if (known.record == record && known.code == code) {
            return &known;
        }
    }
    return nullptr;
}

TEST(RequestNames, EveryNameInTheDriverTablesIsTheApplicationsConstantOfItsCode) {
    const std::vector<host::NamedCode> names = host::AllRequestNames();
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(names.empty());
    for (const host::NamedCode& named : names) {
        const ApplicationCode* known = FindApplicationCode(named.record, named.code);
        // This has to end the test, as the next check reads through the pointer.
        ASSERT_NE(known, nullptr) << named.record << " " << named.codeText << " " << named.name
                                  << ": the application defines no such code";
        // The string_view makes this a comparison of text, not of addresses.
        EXPECT_EQ(named.name, std::string_view(known->name))
            << named.record << " " << named.codeText;
    }
}

// The opposite direction to the test above: it starts from the application's list and finds a
// constant that the drivers have left without a name.
TEST(RequestNames, EveryRequestCodeOfTheApplicationHasItsNameInTheDriverTables) {
    const std::vector<host::NamedCode> names = host::AllRequestNames();
    for (const ApplicationCode& known : kApplicationCodes) {
        const auto found = std::find_if(names.begin(), names.end(), [&](const host::NamedCode& n) {
            return n.record == known.record && n.code == known.code;
        });
        ASSERT_NE(found, names.end()) << known.name << " has no name in " << known.record;
        EXPECT_EQ(found->name, std::string_view(known.name));
    }
    // The search stops at the first match, so a code listed twice would pass the loop. It would,
    // however, make the driver tables one entry longer than the application's list.
    EXPECT_EQ(names.size(), std::size(kApplicationCodes)) << "a code named twice";
}

// A driver answers a code's name from the same table it lists, and nothing for a code it does
// not serve (among them another driver's codes).
TEST(RequestNames, EachDriverLooksANameUpByItsCode) {
    for (const auto& device : host::DeviceRegistry::Instance().Devices()) {
        for (const host::NamedRequest& request : device->NamedRequests()) {
            EXPECT_EQ(device->RequestName(request.code), request.name) << device->DeviceName();
        }
    }
    host::DeviceRegistry& registry = host::DeviceRegistry::Instance();
    // Codes that the given device must not name. Some belong to another device, such as
    // EHOOK_SEND_CODE asked of the camera or CAMERA_INIT asked of the audio device, so a lookup
    // that searched all tables together would fail here.
    const struct {
        const char* device;
        std::uint32_t code;
    } unknown[] = {
        {"CAM1:", 0x220858}, // a gap in the camera's functions
        {"CAM1:", 0},           {"CAM1:", EHOOK_SEND_CODE}, {"WAV1:", 0x1D0014},
        {"WAV1:", CAMERA_INIT}, {"EHK1:", 0x220950},
    };
    for (const auto& u : unknown) {
        ASSERT_NE(registry.FindDevice(u.device), nullptr) << u.device;
        EXPECT_EQ(registry.FindDevice(u.device)->RequestName(u.code), "")
            << u.device << " " << std::hex << u.code;
    }
    // Escape names come from a static function, so they are checked against the display driver's
    // catalogue without finding a device first.
    for (const auto& escape : host::DisplayDriver::kCatalogue) {
        EXPECT_EQ(host::DisplayDriver::EscapeName(escape.code), escape.name);
    }
    // 100020 lies close to a real escape, 100018 (DISPLAY_SET_BACKLIGHT), and 7 far from it; both
    // must give an empty name, not a neighbour's.
    EXPECT_EQ(host::DisplayDriver::EscapeName(100020), "");
    EXPECT_EQ(host::DisplayDriver::EscapeName(7), "");
}

// The settings keep their lower-case names, made from the program's.
TEST(RequestNames, SettingsNamesAreTheProgramsNamesWithoutTheirPrefix) {
    // Only the part up to the first underscore goes: CAMERA_SET_SPECIAL_EFFECT keeps its later
    // underscores, and INIT, which has none, is kept whole in lower case.
    EXPECT_EQ(host::SettingsNameOf("CAMERA_SET_SPECIAL_EFFECT"), "set_special_effect");
    EXPECT_EQ(host::SettingsNameOf("DISPLAY_RESIZER_INIT"), "resizer_init");
    EXPECT_EQ(host::SettingsNameOf("INIT"), "init");
    host::DeviceRegistry& registry = host::DeviceRegistry::Instance();
    // A settings key is this short name with an ending, "_fails" for the camera and "_result" for
    // the display. Renaming a request constant therefore renames its key as well.
    EXPECT_NE(registry.FindSettings("camera")->Find("set_special_effect_fails"), nullptr);
    EXPECT_NE(registry.FindSettings("camera")->Find("get_frame_fails"), nullptr);
    EXPECT_NE(registry.FindSettings("display")->Find("set_backlight_level_result"), nullptr);
    EXPECT_NE(registry.FindSettings("display")->Find("resizer_init_result"), nullptr);
}

// The list above is the application's whole set: a request constant added to one of its
// headers without a line here fails. A constant is a request code when it is made as one (with
// CameraRequest, CTL_CODE or the audio base); display_escape.h holds escape codes only.
TEST(RequestNames, TheListHoldsEveryRequestConstantOfTheApplicationsHeaders) {
    // The first group of each pattern captures the constant's name, and \s* lets the value begin
    // on the next line. The display pattern takes every inline constexpr int, so a constant of
    // that form which is no escape code would be reported as unlisted.
    const struct {
        const char* header;
        const char* pattern;
    } headers[] = {
        {"video/camera_connection.h",
         R"(inline constexpr DWORD (\w+) =\s*(CameraRequest\(|CTL_CODE\())"},
        {"camera/camera_control.h",
         R"(inline constexpr DWORD (\w+) =\s*(CameraRequest\(|CTL_CODE\())"},
        {"audio/audio_requests.h", R"(inline constexpr DWORD (\w+) =\s*AUDIO_IOCTL_BASE \+)"},
        {"hook/hook_requests.h", R"(inline constexpr DWORD (\w+) =\s*CTL_CODE\()"},
        {"display/display_escape.h", R"(inline constexpr int (\w+) =)"},
    };
    std::set<std::string> listed;
    for (const ApplicationCode& known : kApplicationCodes) {
        listed.insert(known.name);
    }
    std::size_t found = 0;
    for (const auto& h : headers) {
        // The headers are read as text from the source tree while the test runs, so the tree must
        // still be at QUORVIX_SOURCE_DIR.
        std::ifstream file(std::string(QUORVIX_SOURCE_DIR) + "/" + h.header);
        ASSERT_TRUE(file) << h.header;
        std::stringstream text;
        text << file.rdbuf();
        // The regex iterator refers to both the text and the pattern without copying them, so both
        // are named variables that outlive the loop.
        const std::string source = text.str();
        const std::regex pattern(h.pattern);
        std::size_t inHeader = 0;
        for (auto it = std::sregex_iterator(source.begin(), source.end(), pattern);
             it != std::sregex_iterator(); ++it) {
            ++inHeader;
            EXPECT_TRUE(listed.count((*it)[1].str()))
                << h.header << " defines " << (*it)[1].str() << ", which this test does not list";
        }
        // A header whose constants are written in a new form would match nothing and pass the loop
        // unnoticed; this check names that header.
        EXPECT_GT(inHeader, 0u) << h.header << ": no request constant found; has its form changed?";
        found += inHeader;
    }
    // Every match is known to be listed by now. A smaller total points to an entry here that no
    // header defines in the expected form, or to one listed twice.
    EXPECT_EQ(found, std::size(kApplicationCodes));
}

} // namespace
