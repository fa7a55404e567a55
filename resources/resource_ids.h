// Identifiers of the module's resources, shared by quorvix.rc (through the resource compiler's
// preprocessor) and the application. Plain #defines, because the resource compiler understands
// nothing else; keep every value a bare number for the same reason.
#pragma once

// ---- strings ---------------------------------------------------------------------------------
#define IDS_APP_TITLE 1 // the main window's title
#define IDS_APP_CLASS 3 // the main window's class name

// ---- icon, accelerators, menu ------------------------------------------------------------------
#define IDI_QUORVIX 101
#define IDR_ACCELERATORS 3
#define IDR_MAIN_MENU 102

// ---- dialog templates --------------------------------------------------------------------------
#define IDD_ABOUT 103
#define IDD_BACKLIGHT_LEVEL 104
#define IDD_AUDIO_IN_VOLUME 105
#define IDD_AUDIO_OUT_VOLUME 106
#define IDD_MIRROR 107
#define IDD_SPECIAL_EFFECT 108
#define IDD_GAMMA 109
#define IDD_CONTRAST 110
#define IDD_SATURATION 111
#define IDD_EXPOSURE 112
#define IDD_SHARPNESS 113
#define IDD_COLOR_KEY 114
#define IDD_FRAME_RATE 115

// ---- menu commands, in the order of menu 102 ---------------------------------------------------
#define IDM_FILE_EXIT 40002
#define IDM_WAVEIN_HANDSET 40018
#define IDM_WAVEIN_HEADSET 40019
#define IDM_WAVEIN_MICROPHONE 40015
#define IDM_WAVEIN_RECORD 40022
#define IDM_WAVEIN_VOLUME 40033
#define IDM_WAVEOUT_HANDSET 40013
#define IDM_WAVEOUT_HEADSET 40014
#define IDM_WAVEOUT_SPEAKER 40016
#define IDM_WAVEOUT_STEREO 40017
#define IDM_WAVEOUT_VOLUME 40034
#define IDM_AUDIO_LOOPBACK_START 40031
#define IDM_AUDIO_LOOPBACK_STOP 40032
#define IDM_AUDIO_ANALOG_LOOPBACK_START 40035
#define IDM_AUDIO_ANALOG_LOOPBACK_STOP 40036
#define IDM_CAMERA_START 40005
#define IDM_CAMERA_STOP 40006
#define IDM_CAMERA_PIP_START 40056
#define IDM_CAMERA_PIP_STOP 40057
#define IDM_CAMERA_FRAME_RATE 40029
#define IDM_CAMERA_SPECIAL_EFFECTS 40038
#define IDM_CAMERA_MIRROR 40037
#define IDM_CAMERA_GAMMA 40039
#define IDM_CAMERA_BRIGHTNESS 40043
#define IDM_CAMERA_CONTRAST 40040
#define IDM_CAMERA_SATURATION 40041
#define IDM_CAMERA_SHARPNESS 40042
#define IDM_CAMERA_FLICKER_AVOIDANCE 40055
#define IDM_SHOW_TRANSPARENT 40044
#define IDM_SHOW_FULL_VIDEO 40047 // blend ratio 0; the ratio is the id minus this one
#define IDM_SHOW_1_8_OSD 40048
#define IDM_SHOW_2_8_OSD 40049
#define IDM_SHOW_3_8_OSD 40050
#define IDM_SHOW_4_8_OSD 40051
#define IDM_SHOW_5_8_OSD 40052
#define IDM_SHOW_6_8_OSD 40053
#define IDM_SHOW_FULL_OSD 40054 // blend ratio 7
#define IDM_SHOW_COLOR_KEY 40046
#define IDM_VPSS_ON 40011
#define IDM_VPSS_OFF 40012
#define IDM_BACKLIGHT_ON 40009
#define IDM_BACKLIGHT_OFF 40010
#define IDM_BACKLIGHT_LEVEL 40028
#define IDM_PM_RESTART 40020
#define IDM_PM_OFF 40021
#define IDM_PM_POWER_STATUS 40027
#define IDM_HELP_ABOUT 40003

// The command table's span; ids inside it without a command exist as gaps.
#define IDM_FIRST 40002
#define IDM_LAST 40057

// ---- controls of the templates -----------------------------------------------------------------
#define IDC_STATIC (-1) // a control that nobody addresses; stored as 65535
#define IDC_MIRROR_ROW 1002
#define IDC_MIRROR_COLUMN 1003
// The radio buttons of the special effect, gamma and contrast dialogs: the value is the id minus
// IDC_OPTION_FIRST.
#define IDC_OPTION_FIRST 1004
#define IDC_SPECIAL_EFFECT_NONE 1004
#define IDC_SPECIAL_EFFECT_MONOCHROME 1005
#define IDC_SPECIAL_EFFECT_SEPIA 1006
#define IDC_SPECIAL_EFFECT_NEGATIVE 1007
#define IDC_SPECIAL_EFFECT_SOLARIZATION_UNMODIFIED_UV 1008
#define IDC_SPECIAL_EFFECT_SOLARIZATION_UV 1009 // the last
#define IDC_GAMMA_1_0 1004
#define IDC_GAMMA_0_56 1005
#define IDC_GAMMA_0_45 1006
#define IDC_GAMMA_USER_TABLE 1007 // the last
#define IDC_CONTRAST_NONE 1004
#define IDC_CONTRAST_SLOPE_1_25 1005
#define IDC_CONTRAST_SLOPE_1_75 1006
#define IDC_CONTRAST_NOISE_REDUCTION 1007 // the last
#define IDC_AUTO_WHITE_BALANCE 1011
#define IDC_APERTURE_CORRECTION 1012
#define IDC_APERTURE_DEFAULT 1013
#define IDC_AUTO_EXPOSURE 1014
#define IDC_BRIGHTNESS_DEFAULT 1015
#define IDC_STABILITY_DEFAULT 1016
#define IDC_COLOR_KEY_RED 1017
#define IDC_COLOR_KEY_GREEN 1018
#define IDC_COLOR_KEY_BLUE 1019
#define IDC_FRAME_RATE_LIST 1019

// ---- the sliders' runtime controls: scroll bar and value label ---------------------------------
#define IDC_INPUT_VOLUME_SCROLLBAR 161
#define IDC_OUTPUT_VOLUME_SCROLLBAR 162
#define IDC_SATURATION_SCROLLBAR 163
#define IDC_APERTURE_GAIN_SCROLLBAR 164
#define IDC_BRIGHTNESS_TARGET_SCROLLBAR 165
#define IDC_STABILITY_SCROLLBAR 166
#define IDC_BACKLIGHT_LEVEL_SCROLLBAR 170
#define IDC_INPUT_VOLUME_LABEL 177
#define IDC_OUTPUT_VOLUME_LABEL 178
#define IDC_SATURATION_LABEL 179
#define IDC_APERTURE_GAIN_LABEL 180
#define IDC_BRIGHTNESS_TARGET_LABEL 181
#define IDC_STABILITY_LABEL 182
#define IDC_BACKLIGHT_LEVEL_LABEL 187
