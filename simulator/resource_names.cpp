/*
 * Finds the resource names of dialogs and controls by searching two constant tables from the top.
 * Both hold the same kind of row, in which a dialog number of 0 ties the name to no particular
 * dialog. DialogName searches by id alone, while ControlName also weighs the dialog. The last two
 * functions hand out the tables themselves, so a row added to either is seen by lookup and listing
 * alike.
 */
#include "simulator/resource_names.h"

#include "platform/user.h"
#include "resources/resource_ids.h"

namespace sim {

namespace {

// A name written once: the macro's own spelling beside its value.
#define QUORVIX_NAMED(dialog, id)                                                                  \
    ResourceName {                                                                                 \
        dialog, id, #id                                                                            \
    }

// The macro's # takes the argument's spelling before it is expanded, so the name stays "IDD_ABOUT"
// while the id becomes its number. Passing the id through a second macro would turn the name into
// digits. DialogName does not look at the 0 in these rows.
constexpr ResourceName kDialogs[] = {
    QUORVIX_NAMED(0, IDD_ABOUT),           QUORVIX_NAMED(0, IDD_BACKLIGHT_LEVEL),
    QUORVIX_NAMED(0, IDD_AUDIO_IN_VOLUME), QUORVIX_NAMED(0, IDD_AUDIO_OUT_VOLUME),
    QUORVIX_NAMED(0, IDD_MIRROR),          QUORVIX_NAMED(0, IDD_SPECIAL_EFFECT),
    QUORVIX_NAMED(0, IDD_GAMMA),           QUORVIX_NAMED(0, IDD_CONTRAST),
    QUORVIX_NAMED(0, IDD_SATURATION),      QUORVIX_NAMED(0, IDD_EXPOSURE),
    QUORVIX_NAMED(0, IDD_SHARPNESS),       QUORVIX_NAMED(0, IDD_COLOR_KEY),
    QUORVIX_NAMED(0, IDD_FRAME_RATE),
};

// The controls of the templates (quorvix.rc) and those the dialogs create when they open (the
// sliders' scroll bars and value labels).
constexpr ResourceName kControls[] = {
    QUORVIX_NAMED(0, IDOK),
    QUORVIX_NAMED(0, IDCANCEL),
    ResourceName{0, 0xFFFF, "IDC_STATIC"}, // -1 as the template stores it
    QUORVIX_NAMED(IDD_BACKLIGHT_LEVEL, IDC_BACKLIGHT_LEVEL_SCROLLBAR),
    QUORVIX_NAMED(IDD_BACKLIGHT_LEVEL, IDC_BACKLIGHT_LEVEL_LABEL),
    QUORVIX_NAMED(IDD_AUDIO_IN_VOLUME, IDC_INPUT_VOLUME_SCROLLBAR),
    QUORVIX_NAMED(IDD_AUDIO_IN_VOLUME, IDC_INPUT_VOLUME_LABEL),
    QUORVIX_NAMED(IDD_AUDIO_OUT_VOLUME, IDC_OUTPUT_VOLUME_SCROLLBAR),
    QUORVIX_NAMED(IDD_AUDIO_OUT_VOLUME, IDC_OUTPUT_VOLUME_LABEL),
    QUORVIX_NAMED(IDD_MIRROR, IDC_MIRROR_ROW),
    QUORVIX_NAMED(IDD_MIRROR, IDC_MIRROR_COLUMN),
    QUORVIX_NAMED(IDD_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_NONE),
    QUORVIX_NAMED(IDD_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_MONOCHROME),
    QUORVIX_NAMED(IDD_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_SEPIA),
    QUORVIX_NAMED(IDD_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_NEGATIVE),
    QUORVIX_NAMED(IDD_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_SOLARIZATION_UNMODIFIED_UV),
    QUORVIX_NAMED(IDD_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_SOLARIZATION_UV),
    QUORVIX_NAMED(IDD_GAMMA, IDC_GAMMA_1_0),
    QUORVIX_NAMED(IDD_GAMMA, IDC_GAMMA_0_56),
    QUORVIX_NAMED(IDD_GAMMA, IDC_GAMMA_0_45),
    QUORVIX_NAMED(IDD_GAMMA, IDC_GAMMA_USER_TABLE),
    QUORVIX_NAMED(IDD_CONTRAST, IDC_CONTRAST_NONE),
    QUORVIX_NAMED(IDD_CONTRAST, IDC_CONTRAST_SLOPE_1_25),
    QUORVIX_NAMED(IDD_CONTRAST, IDC_CONTRAST_SLOPE_1_75),
    QUORVIX_NAMED(IDD_CONTRAST, IDC_CONTRAST_NOISE_REDUCTION),
    QUORVIX_NAMED(IDD_SATURATION, IDC_AUTO_WHITE_BALANCE),
    QUORVIX_NAMED(IDD_SATURATION, IDC_SATURATION_SCROLLBAR),
    QUORVIX_NAMED(IDD_SATURATION, IDC_SATURATION_LABEL),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_AUTO_EXPOSURE),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_BRIGHTNESS_DEFAULT),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_STABILITY_DEFAULT),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_BRIGHTNESS_TARGET_SCROLLBAR),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_BRIGHTNESS_TARGET_LABEL),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_STABILITY_SCROLLBAR),
    QUORVIX_NAMED(IDD_EXPOSURE, IDC_STABILITY_LABEL),
    QUORVIX_NAMED(IDD_SHARPNESS, IDC_APERTURE_CORRECTION),
    QUORVIX_NAMED(IDD_SHARPNESS, IDC_APERTURE_DEFAULT),
    QUORVIX_NAMED(IDD_SHARPNESS, IDC_APERTURE_GAIN_SCROLLBAR),
    QUORVIX_NAMED(IDD_SHARPNESS, IDC_APERTURE_GAIN_LABEL),
    QUORVIX_NAMED(IDD_COLOR_KEY, IDC_COLOR_KEY_RED),
    QUORVIX_NAMED(IDD_COLOR_KEY, IDC_COLOR_KEY_GREEN),
    QUORVIX_NAMED(IDD_COLOR_KEY, IDC_COLOR_KEY_BLUE),
    QUORVIX_NAMED(IDD_FRAME_RATE, IDC_FRAME_RATE_LIST),
};

#undef QUORVIX_NAMED

} // namespace

// The first row with the id wins. The view points at a string literal, so it stays valid for the
// whole run.
std::string_view DialogName(int id) {
    for (const ResourceName& dialog : kDialogs) {
        if (dialog.id == id) {
            return dialog.name;
        }
    }
    return {};
}

// A name tied to the given dialog comes before one that holds in any. For 1004 the rows of two
// dialogs match by id, and the dialog picks between them; without a dialog neither is taken. The
// static control is found as 65535, the value in its row, and not as -1.
std::string_view ControlName(std::optional<int> dialog, int id) {
    std::string_view anyDialog;
    for (const ResourceName& control : kControls) {
        if (control.id != id) {
            continue;
        }
        if (control.dialog == 0) {
            // Only remembered, not returned, since a later row may name the same id for this very
            // dialog.
            anyDialog = control.name;
        } else if (dialog == control.dialog) {
            // An empty `dialog` equals no number, so a message box never gets here.
            return control.name;
        }
    }
    // Still empty when no row fitted, which PlayIds shows as "-".
    return anyDialog;
}

// A view of the table, not a copy; the table is static, so the span does not go stale.
std::span<const ResourceName> DialogNames() {
    return kDialogs;
}

std::span<const ResourceName> ControlNames() {
    return kControls;
}

} // namespace sim
