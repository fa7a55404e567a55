#include "display/power_controls.h"

#include "display/display_escape.h"

void SetBacklight(DWORD on) {
    SendDisplayEscape(DISPLAY_SET_BACKLIGHT, sizeof on, &on, 0, nullptr);
}

void SetVpss(DWORD on) {
    SendDisplayEscape(DISPLAY_SET_VPSS, sizeof on, &on, 0, nullptr);
}
