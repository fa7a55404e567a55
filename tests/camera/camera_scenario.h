// What the camera tests look at in a trace: the image-control requests on "CAM1:", the dialogs
// and what they show. The video loop's own records (frames, DirectDraw, escapes) are left out.
#pragma once

#include <cstdint>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/support/hex_text.h"
#include "tests/support/scenario.h"
#include "tests/support/script_lines.h"

namespace cameratest {

using Records = std::vector<std::string>;

// The image controls: functions 536 to 559.
inline constexpr std::uint32_t kFirstImageControl = 0x220860;
// The range is inclusive at both ends. Codes step by 4 because the low two bits of a Windows
// control code hold the transfer method, 0 in all of these: 0x8BC / 4 = 559, the last function.
inline constexpr std::uint32_t kLastImageControl = 0x2208BC;

// Reads and writes do not pair up regularly: mirror and flicker avoidance have only a set, and the
// special effect's set comes before its get. Look a code up here rather than adding 4 to its
// counterpart.
inline constexpr std::uint32_t kGetFrameRate = 0x220860;
inline constexpr std::uint32_t kSetFrameRate = 0x220864;
inline constexpr std::uint32_t kSetMirror = 0x220868;
inline constexpr std::uint32_t kSetSpecialEffect = 0x22086C;
inline constexpr std::uint32_t kGetSpecialEffect = 0x220870;
inline constexpr std::uint32_t kGetGamma = 0x220874;
inline constexpr std::uint32_t kSetGamma = 0x220878;
inline constexpr std::uint32_t kGetContrast = 0x22087C;
inline constexpr std::uint32_t kSetContrast = 0x220880;
inline constexpr std::uint32_t kGetSaturation = 0x220884;
inline constexpr std::uint32_t kSetSaturation = 0x220888;
inline constexpr std::uint32_t kGetAutoWhiteBalance = 0x22088C;
inline constexpr std::uint32_t kSetAutoWhiteBalance = 0x220890;
inline constexpr std::uint32_t kGetAutoExposure = 0x220894;
inline constexpr std::uint32_t kSetAutoExposure = 0x220898;
inline constexpr std::uint32_t kGetApertureCorrection = 0x22089C;
inline constexpr std::uint32_t kSetApertureCorrection = 0x2208A0;
inline constexpr std::uint32_t kGetApertureGain = 0x2208A4;
inline constexpr std::uint32_t kSetApertureGain = 0x2208A8;
inline constexpr std::uint32_t kGetBrightnessTarget = 0x2208AC;
inline constexpr std::uint32_t kSetBrightnessTarget = 0x2208B0;
inline constexpr std::uint32_t kGetStability = 0x2208B4;
inline constexpr std::uint32_t kSetStability = 0x2208B8;
inline constexpr std::uint32_t kSetFlickerAvoidance = 0x2208BC;

// The image controls' names, in function order from kFirstImageControl.
inline constexpr const char* kImageControlNames[] = {
    "CAMERA_GET_FRAME_RATE",
    "CAMERA_SET_FRAME_RATE",
    "CAMERA_SET_MIRROR",
    "CAMERA_SET_SPECIAL_EFFECT",
    "CAMERA_GET_SPECIAL_EFFECT",
    "CAMERA_GET_GAMMA",
    "CAMERA_SET_GAMMA",
    "CAMERA_GET_CONTRAST",
    "CAMERA_SET_CONTRAST",
    "CAMERA_GET_SATURATION",
    "CAMERA_SET_SATURATION",
    "CAMERA_GET_AUTO_WHITE_BALANCE",
    "CAMERA_SET_AUTO_WHITE_BALANCE",
    "CAMERA_GET_AUTO_EXPOSURE",
    "CAMERA_SET_AUTO_EXPOSURE",
    "CAMERA_GET_APERTURE_CORRECTION",
    "CAMERA_SET_APERTURE_CORRECTION",
    "CAMERA_GET_APERTURE_GAIN",
    "CAMERA_SET_APERTURE_GAIN",
    "CAMERA_GET_BRIGHTNESS_TARGET",
    "CAMERA_SET_BRIGHTNESS_TARGET",
    "CAMERA_GET_STABILITY",
    "CAMERA_SET_STABILITY",
    "CAMERA_SET_FLICKER_AVOIDANCE",
};
// (0x2208BC - 0x220860) / 4 + 1 = 24 names. This catches a missing or extra name but not two
// swapped ones, so a new code needs its name inserted at the same place in the order.
static_assert(std::size(kImageControlNames) == (kLastImageControl - kFirstImageControl) / 4 + 1);

// An image control's code and name as its record writes them: "0x22086c CAMERA_SET_SPECIAL_EFFECT".
inline std::string Code(std::uint32_t code) {
    // The code must lie between kFirstImageControl and kLastImageControl, as the index is not
    // checked. 0x22086C gives 0xC / 4 = 3, the fourth name.
    return test::Hex(code, 6) + " " + kImageControlNames[(code - kFirstImageControl) / 4];
}

// The record of a read that succeeds: nothing goes in, and `width` is both the size of the output
// buffer and the number of answer bytes written after "ret=". It has to be the width the dialog
// asks with, 4 for the auto exposure flag and 1 for the brightness target.
inline std::string Get(std::uint32_t code, int width, std::uint32_t answer) {
    return "ioctl \"CAM1:\" " + Code(code) + " in=- out=" + std::to_string(width) +
           " -> ok ret=" + test::MemoryHex(answer, static_cast<std::size_t>(width));
}

// A write mirrors Get: the value travels as the input bytes, and with no output buffer the
// returned part is "-".
inline std::string Set(std::uint32_t code, int width, std::uint32_t value) {
    return "ioctl \"CAM1:\" " + Code(code) +
           " in=" + test::MemoryHex(value, static_cast<std::size_t>(width)) + " out=0 -> ok ret=-";
}

// A failed read still records the width it asked for, but no answer bytes.
inline std::string FailedGet(std::uint32_t code, int width) {
    return "ioctl \"CAM1:\" " + Code(code) + " in=- out=" + std::to_string(width) +
           " -> fail ret=-";
}

inline bool IsImageControlRequest(const std::string& record) {
    const std::string prefix = "ioctl \"CAM1:\" 0x";
    // The prefix is tested first so that the parse below only sees text that follows "0x";
    // std::stoul throws when it finds no digits.
    if (record.rfind(prefix, 0) != 0) {
        return false;
    }
    // Takes the six digits that Code writes and stops before the name.
    const std::uint32_t code =
        static_cast<std::uint32_t>(std::stoul(record.substr(prefix.size(), 6), nullptr, 16));
    // Frame requests go to the same device but have lower codes, such as 0x22084c and 0x22085c, so
    // the lower bound keeps them out.
    return code >= kFirstImageControl && code <= kLastImageControl;
}

// Image-control requests, the camera's refusals, dialogs opening and ending, and what a dialog
// shows except its fixed texts.
inline bool CameraDialogRecord(const std::string& record) {
    // Each prefix must stand at the start of the record (rfind from position 0). "camera " also
    // lets through a dropped-frame record, so a lost frame shows up in a dialog test.
    if (IsImageControlRequest(record) || record.rfind("camera ", 0) == 0 ||
        record.rfind("dialog ", 0) == 0 || record.rfind("state dialog ", 0) == 0) {
        return true;
    }
    // 65535 is -1 in 16 bits, the id Windows resources give to texts that never change. Labels
    // with their own id, such as a slider's 181, are kept.
    return record.rfind("state control ", 0) == 0 && record.rfind("state control 65535 ", 0) != 0;
}

// Keeps the order of the parts and any repeated records, because a scroll step may send the same
// request twice and both must be expected.
inline Records Join(std::initializer_list<Records> parts) {
    Records all;
    for (const Records& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Starts with a space so that it can be appended straight to a button's caption.
inline std::string CheckState(int state) {
    return " check=" + std::to_string(state);
}

// ---- what each dialog shows, as `state` writes it (without the fixed texts) ----------------

inline std::string DialogState(int templateId, const std::string& caption) {
    return "state dialog " + std::to_string(templateId) + " \"" + caption +
           "\" background=0x00c0c0c0";
}

// A slider's scroll bar and label. The thumb stays inside the range even where the position
// does not.
inline Records Slider(int bar, int maximum, int position, int label, const std::string& text) {
    // A target of 230 on the range 0..200 expects pos=200, while the label, passed in separately,
    // still says "230".
    const int thumb = position < 0 ? 0 : (position > maximum ? maximum : position);
    return {"state control " + std::to_string(bar) + " SCROLLBAR range=0.." +
                std::to_string(maximum) + " pos=" + std::to_string(thumb),
            "state control " + std::to_string(label) + " STATIC \"" + text + "\""};
}

// The labels take the values as read, the thumbs the clamped ones: target 255 with stability 255
// gives thumbs at 200 and 31 under labels that both say 255.
inline Records ExposureState(int autoExposure, int target, int stability) {
    return Join({{DialogState(112, "Brightness"),
                  "state control 1014 BUTTON \"Enable Auto Exposure\"" + CheckState(autoExposure),
                  "state control 1015 BUTTON \"Default\"", "state control 1016 BUTTON \"Default\""},
                 Slider(165, 200, target, 181, std::to_string(target)),
                 Slider(166, 31, stability, 182, std::to_string(stability))});
}

inline Records SaturationState(int autoWhiteBalance, int position) {
    return Join(
        {{DialogState(111, "Saturation"),
          "state control 1011 BUTTON \"Auto White Balance\"" + CheckState(autoWhiteBalance)},
         Slider(163, 199, position, 179, std::to_string(position) + "%")});
}

// The label's text comes from the caller, since here it is not simply the position written out as
// in the exposure and saturation dialogs.
inline Records SharpnessState(int correction, int position, const std::string& gain) {
    return Join(
        {{DialogState(113, "Sharpness"),
          "state control 1012 BUTTON \"Enable 2-D aperture correction\"" + CheckState(correction),
          "state control 1013 BUTTON \"Default\""},
         Slider(164, 35, position, 180, gain)});
}

// `selection` -1: nothing selected.
inline Records FrameRateState(int selection) {
    // The 31 entries are "variable rate" at index 0 and then 1 to 30 fps, so the index is the rate
    // itself: 15 expects sel=15 "15 fps". With -1 no entry text follows.
    std::string list = "state control 1019 LISTBOX count=31 sel=" + std::to_string(selection);
    if (selection == 0) {
        list += " \"variable rate\"";
    } else if (selection > 0) {
        list += " \"" + std::to_string(selection) + " fps\"";
    }
    return {DialogState(115, "Frame rate control"), list, "state control 1 BUTTON \"OK\""};
}

// Describes a dialog made of one group of radio buttons, so one set of tests can serve several
// dialogs. A button's place in `buttons` fixes its control id and is the number RadioState takes
// as `checked`.
struct RadioDialog {
    int templateId;
    const char* caption;
    std::vector<const char*> buttons; // from id IDC_OPTION_FIRST
    std::uint32_t get;
    std::uint32_t set;
    int menu; // the command that opens it
};

// These are const rather than constexpr because the vector of captions allocates memory when the
// program starts.
inline const RadioDialog kSpecialEffect = {108,
                                           "Special Effect",
                                           {"disable(no special effects)", "monochrome", "sepia",
                                            "negative", "solarization with unmodified UV",
                                            "solarization with UV"},
                                           kGetSpecialEffect,
                                           kSetSpecialEffect,
                                           IDM_CAMERA_SPECIAL_EFFECTS};
// The captions run from the highest gamma down: index 0 is 1.0 and index 2 is 0.45.
inline const RadioDialog kGamma = {
    109,       "Gamma",   {"gamma=1.0", "gamma=0.56", "gamma=0.45", "user-defined gamma table"},
    kGetGamma, kSetGamma, IDM_CAMERA_GAMMA};
inline const RadioDialog kContrast = {110,
                                      "Contrast",
                                      {"No contrast correction", "Contrast slope=1.25",
                                       "Contrast slope=1.75", "Noise reduction contrast"},
                                      kGetContrast,
                                      kSetContrast,
                                      IDM_CAMERA_CONTRAST};

// `checked` -1: no button checked.
inline Records RadioState(const RadioDialog& dialog, int checked) {
    Records records = {DialogState(dialog.templateId, dialog.caption)};
    for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
        // Ids count up from 1004, so `checked` 2 on kGamma expects check=1 on control 1006 and
        // check=0 on 1004, 1005 and 1007.
        records.push_back("state control " + std::to_string(1004 + i) + " BUTTON \"" +
                          dialog.buttons[i] + "\"" +
                          CheckState(static_cast<int>(i) == checked ? 1 : 0));
    }
    return records;
}

// Takes no argument: these records carry no check state, so the expected text is the same
// whichever way the picture is mirrored.
inline Records MirrorState() {
    return {DialogState(107, "Image Mirror"), "state control 1002 BUTTON \"Morror Row\"",
            "state control 1003 BUTTON \"Mirror Column\""};
}

class CameraScenario : public test::Scenario {
protected:
    // Plays the cases, each with the camera's dialog records only, and checks that no request
    // went out with a width or code the camera refuses.
    std::vector<std::string> Check(const std::vector<std::string>& preparation,
                                   const std::vector<Case>& cases) {
        // The filter drops the video loop's records, so the expected lists need not depend on how
        // many frames passed during a case.
        const auto bodies = PlayCases(preparation, cases, CameraDialogRecord);
        // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and this
        // method returns the records.
        EXPECT_TRUE(test::SameRecords(test::RefusedRequests(bodies), {}))
            << "requests the camera refused";
        return bodies;
    }
};

// Starts the camera and lets it settle; no frame falls due before the clock moves.
inline const std::vector<std::string> kStartCamera = {test::Menu(IDM_CAMERA_START), "wait 0"};

} // namespace cameratest
