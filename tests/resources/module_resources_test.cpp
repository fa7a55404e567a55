// The compiled module resources, read back through the platform's reader: what the shell, the
// command bar and the dialog manager will get from FindResource and LoadResource.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/resources/accelerator_table.h"
#include "platform/host/resources/dialog_template.h"
#include "platform/host/resources/icon_group.h"
#include "platform/host/resources/menu_template.h"
#include "platform/host/resources/res_file.h"
#include "platform/host/resources/string_table.h"
#include "resources/embedded_resources.h"

namespace {

using host::ResourceFile;
using host::ResourceId;

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
// Bit 0x40 of this style announces a font after the title; the dialog templates without a font in
// the parser tests lack it.
constexpr std::uint32_t kDialogFrame = 0x80C800C0;
constexpr std::uint32_t kCaptionOkBox = 0x80000000;
// The id of the static controls in the tables below; it is -1 stored in 16 bits.
constexpr std::uint16_t kNoId = 65535;

// A view of the embedded array, not a copy, so the addresses of record data can be compared with
// its bounds.
std::span<const unsigned char> ModuleImage() {
    return {kQuorvixResources, kQuorvixResourcesSize};
}

// The image is parsed once, on first use, and the result is kept for the rest of the run. If it
// does not parse, each call adds a failure to the test that made it and hands back an empty file,
// so the lookups that follow find nothing instead of reading an empty optional.
const ResourceFile& Module() {
    static const std::optional<ResourceFile> file = ResourceFile::Parse(ModuleImage());
    if (!file) {
        ADD_FAILURE() << "the embedded .res image does not parse";
        static const ResourceFile empty;
        return empty;
    }
    return *file;
}

// For messages only; the comparisons use the wide text. Anything outside printable ASCII, 0x20 to
// 0x7E, becomes a question mark.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return out;
}

TEST(ModuleResources, HoldsExactlyTheModulesResourcesInEnglish) {
    std::set<std::pair<std::uint16_t, std::uint16_t>> found;
    int icons = 0;
    for (const auto& record : Module().Records()) {
        // Fatal checks, because the ordinals are read right after them, even to build the failure
        // message.
        ASSERT_TRUE(record.type.IsOrdinal());
        ASSERT_TRUE(record.name.IsOrdinal());
        EXPECT_EQ(record.language, kEnglishUnitedStates)
            << record.type.Ordinal() << "/" << record.name.Ordinal();
        if (record.type.Ordinal() == host::kResourceTypeIcon) {
            ++icons; // the images of the group; their names are the compiler's
        } else {
            // The set alone would hide a resource that occurs twice; emplace reports it by
            // returning false for a pair already present.
            EXPECT_TRUE(found.emplace(record.type.Ordinal(), record.name.Ordinal()).second);
        }
    }
    // Strings are stored in blocks of sixteen: ids 1 and 3 both belong to block 1, which is
    // therefore the only string resource.
    std::set<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {host::kResourceTypeString, 1},
        {host::kResourceTypeGroupIcon, 101},
        {host::kResourceTypeAccelerator, 3},
        {host::kResourceTypeMenu, 102},
    };
    for (std::uint16_t dialog = 103; dialog <= 115; ++dialog) {
        expected.emplace(host::kResourceTypeDialog, dialog);
    }
    // Comparing the whole sets catches a missing resource as well as an unexpected one.
    EXPECT_EQ(found, expected);
    EXPECT_EQ(icons, 2);
}

TEST(ModuleResources, LoadedDataIsTheEmbeddedBytesOnFourByteBoundaries) {
    const auto image = ModuleImage();
    // Records are padded relative to the start of the image, so their data lies on four-byte
    // addresses only if the image itself starts on one.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(image.data()) % 4, 0u);
    for (const auto& record : Module().Records()) {
        ASSERT_FALSE(record.data.empty());
        // The data must lie inside the image: records point into it and hold no copies, so the
        // image has to outlive them.
        EXPECT_GE(record.data.data(), image.data());
        EXPECT_LE(record.data.data() + record.data.size(), image.data() + image.size());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record.data.data()) % 4, 0u)
            << record.type.Ordinal() << "/" << record.name.Ordinal();
    }
    const auto* menu = Module().Find(host::kResourceTypeMenu, 102);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Module().FindData(host::kResourceTypeMenu, 102).data(), menu->data.data());
    // Type and name must both match. 102 exists as a menu but not as a dialog, and 103 as a dialog
    // but not as a menu.
    EXPECT_EQ(Module().Find(host::kResourceTypeDialog, 102), nullptr);
    EXPECT_EQ(Module().Find(host::kResourceTypeMenu, 103), nullptr);
}

TEST(ModuleResources, StringTableHoldsTheTitleAndTheClassName) {
    EXPECT_EQ(host::LoadResourceString(Module(), 1), L"Quorvix");
    EXPECT_EQ(host::LoadResourceString(Module(), 3), L"QUORVIX");
    // Two ways of being absent give the same empty result. Ids 0, 2, 4 and 15 are empty places in
    // block 1; 16 and 17 would be in block 2 and 101 in block 7 (101 / 16 + 1), and neither block
    // exists.
    for (std::uint16_t absent : {0, 2, 4, 15, 16, 17, 101}) {
        EXPECT_EQ(host::LoadResourceString(Module(), absent), L"") << absent;
    }
}

TEST(ModuleResources, AcceleratorTable3HasAltSlashForAboutAndAltF4ForExit) {
    const auto table =
        host::ParseAcceleratorTable(Module().FindData(host::kResourceTypeAccelerator, 3));
    ASSERT_TRUE(table);
    // The flags are compared as stored. 0x93 is the first entry's 0x12 plus 0x01 for a virtual key
    // and 0x80 for the last entry, so the end mark stays in the parsed flags.
    const std::vector<host::Accelerator> expected = {
        {0x12, 0x2F, 40003}, // character '/', Alt, no highlight
        {0x93, 0x73, 40002}, // virtual key F4, Alt, no highlight, last entry
    };
    EXPECT_EQ(*table, expected);
}

// One row of the menu tree written as a flat list. The depth takes the place of the nesting, which
// keeps the table readable and lets one index walk the table and the parsed menu together.
struct ExpectedMenuItem {
    // 0 is the menu bar, 1 the items of its pop-ups, and 2 the items of a pop-up inside one of
    // those.
    int depth;
    // 0x10 marks a pop-up and 0x80 the last item of its level. &Help is both and has 0x90; Volume
    // ends its pop-up and has 0x80.
    std::uint16_t flags;
    // 0 for pop-ups, since the template stores no id for them.
    std::uint16_t id;
    const wchar_t* text;
};

// Menu 102 in order, pop-ups first and their items after them, one level deeper.
constexpr ExpectedMenuItem kMenu102[] = {
    {0, 0x10, 0, L"&File"},
    {1, 0x80, 40002, L"E&xit"},
    {0, 0x10, 0, L"WaveIn"},
    {1, 0x00, 40018, L"Handset"},
    {1, 0x00, 40019, L"Headset"},
    {1, 0x00, 40015, L"Microphone"},
    {1, 0x00, 40022, L"Record Wave"},
    {1, 0x80, 40033, L"Volume"},
    {0, 0x10, 0, L"WaveOut"},
    {1, 0x00, 40013, L"Handset"},
    {1, 0x00, 40014, L"Headset"},
    {1, 0x00, 40016, L"Speaker"},
    {1, 0x00, 40017, L"Stereo"},
    {1, 0x80, 40034, L"Volume"},
    {0, 0x10, 0, L"Audio"},
    {1, 0x00, 40031, L"Start Loopback"},
    {1, 0x00, 40032, L"Stop Loopback"},
    {1, 0x00, 40035, L"Analog Loopback Start"},
    {1, 0x80, 40036, L"Analog Loopback Stop"},
    {0, 0x10, 0, L"Camera"},
    {1, 0x00, 40005, L"&Start"},
    {1, 0x00, 40006, L"S&top"},
    {1, 0x00, 40056, L"PIP Start"},
    {1, 0x00, 40057, L"PIP Stop"},
    {1, 0x00, 40029, L"Frame rate Control"},
    {1, 0x00, 40038, L"Special Effects"},
    {1, 0x00, 40037, L"Mirror"},
    {1, 0x00, 40039, L"Gamma"},
    {1, 0x00, 40043, L"Brightness"},
    {1, 0x00, 40040, L"Contrast"},
    {1, 0x00, 40041, L"Saturation"},
    {1, 0x00, 40042, L"Sharpness"},
    {1, 0x80, 40055, L"Flick Avoidance"},
    {0, 0x10, 0, L"Show"},
    {1, 0x00, 40044, L"Transparent"},
    {1, 0x10, 0, L"Blend Ratio"},
    {2, 0x00, 40047, L"Full Video"},
    {2, 0x00, 40048, L"1/8 OSD"},
    {2, 0x00, 40049, L"2/8 OSD"},
    {2, 0x00, 40050, L"3/8 OSD"},
    {2, 0x00, 40051, L"4/8 OSD"},
    {2, 0x00, 40052, L"5/8 OSD"},
    {2, 0x00, 40053, L"6/8 OSD"},
    {2, 0x80, 40054, L"Full OSD"},
    {1, 0x80, 40046, L"Color Key"},
    {0, 0x10, 0, L"VPSS"},
    {1, 0x00, 40011, L"VPSS on"},
    {1, 0x80, 40012, L"VPSS off"},
    {0, 0x10, 0, L"Backlight"},
    {1, 0x00, 40009, L"Backlight On"},
    {1, 0x00, 40010, L"Backlight Off"},
    {1, 0x80, 40028, L"Backlight Level"},
    {0, 0x10, 0, L"PM"},
    {1, 0x00, 40020, L"Restart"},
    {1, 0x00, 40021, L"OFF"},
    {1, 0x80, 40027, L"Power Status"},
    {0, 0x90, 0, L"&Help"},
    {1, 0x80, 40003, L"&About"},
};

// The parsed counterpart of ExpectedMenuItem. It owns its text, so the list does not depend on the
// parsed menu staying alive.
struct FlatMenuItem {
    int depth;
    std::uint16_t flags;
    std::uint16_t id;
    std::wstring text;
};

// Walks the tree depth first and appends each item before its children, which is the order of
// kMenu102. Blend Ratio, for instance, is added at depth 1, then its eight items at depth 2, then
// Color Key at depth 1 again. All levels append to the same list.
void Flatten(const std::vector<host::MenuItem>& items, int depth, std::vector<FlatMenuItem>& out) {
    for (const auto& item : items) {
        out.push_back({depth, item.flags, item.id, item.text});
        // An item without children passes an empty list here, which ends the recursion.
        Flatten(item.items, depth + 1, out);
    }
}

TEST(ModuleResources, Menu102HasEveryPopupAndItemInOrderWithTheirFlags) {
    const auto menu = host::ParseMenuTemplate(Module().FindData(host::kResourceTypeMenu, 102));
    ASSERT_TRUE(menu);
    std::vector<FlatMenuItem> items;
    Flatten(menu->items, 0, items);
    // Fatal, because the loop uses one index for both lists and a longer parsed menu would read
    // past the end of kMenu102.
    ASSERT_EQ(items.size(), std::size(kMenu102));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& expected = kMenu102[i];
        // Names the item in every failure of this round, as the four checks alone would not say
        // which row they belong to.
        SCOPED_TRACE("item " + std::to_string(i) + " \"" + Narrow(expected.text) + "\"");
        EXPECT_EQ(items[i].depth, expected.depth);
        EXPECT_EQ(items[i].flags, expected.flags);
        EXPECT_EQ(items[i].id, expected.id);
        EXPECT_EQ(items[i].text, expected.text);
    }
}

// The properties of a dialog template as a whole. The controls are only counted here; kControls
// lists them one by one for the templates with a fixed layout.
struct ExpectedTemplate {
    std::uint16_t id;
    const wchar_t* caption;
    std::uint32_t exStyle;
    std::uint16_t pointSize;
    std::int16_t cx; // 0: not fixed
    // Compared only when cx is not 0; one zero there frees both dimensions.
    std::int16_t cy;
    std::size_t controls;
};

// Every template has the dialog frame and the font "System"; only the About box has an
// extended style (the caption's OK box) and 8 points instead of 10. The sizes of the backlight
// and colour key templates are this module's own.
constexpr ExpectedTemplate kTemplates[] = {
    {103, L"About Quorvix", kCaptionOkBox, 8, 125, 55, 3},
    {104, L"Backlight Level Adjustment", 0, 10, 0, 0, 0},
    {105, L"Audio in volume control", 0, 10, 177, 85, 0},
    {106, L"Audio out volume control", 0, 10, 174, 90, 0},
    {107, L"Image Mirror", 0, 10, 135, 37, 2},
    {108, L"Special Effect", 0, 10, 135, 118, 6},
    {109, L"Gamma", 0, 10, 185, 141, 5},
    {110, L"Contrast", 0, 10, 119, 75, 4},
    {111, L"Saturation", 0, 10, 187, 94, 1},
    {112, L"Brightness", 0, 10, 187, 122, 6},
    {113, L"Sharpness", 0, 10, 187, 94, 4},
    {114, L"Color Key", 0, 10, 0, 0, 7},
    {115, L"Frame rate control", 0, 10, 121, 142, 2},
};

// An id that does not exist ends as an empty optional too: FindData then returns no bytes, and the
// dialog parser refuses empty input. Callers therefore check the result before using it.
std::optional<host::DialogTemplate> LoadTemplate(std::uint16_t id) {
    return host::ParseDialogTemplate(Module().FindData(host::kResourceTypeDialog, id));
}

TEST(ModuleResources, EveryDialogTemplateHasItsCaptionFrameFontSizeAndControlCount) {
    for (const auto& expected : kTemplates) {
        SCOPED_TRACE("template " + std::to_string(expected.id));
        const auto dialog = LoadTemplate(expected.id);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title, expected.caption);
        EXPECT_EQ(dialog->style, kDialogFrame);
        EXPECT_EQ(dialog->exStyle, expected.exStyle);
        EXPECT_EQ(dialog->font, (host::DialogFont{expected.pointSize, L"System"}));
        // Templates 104 and 114 have no fixed size and only need to be larger than nothing.
        if (expected.cx != 0) {
            EXPECT_EQ(dialog->cx, expected.cx);
            EXPECT_EQ(dialog->cy, expected.cy);
        } else {
            EXPECT_GT(dialog->cx, 0);
            EXPECT_GT(dialog->cy, 0);
        }
        // A default ResourceId stands for an absent field: no menu, and the standard dialog class.
        EXPECT_EQ(dialog->menu, ResourceId());
        EXPECT_EQ(dialog->windowClass, ResourceId());
        EXPECT_EQ(dialog->items.size(), expected.controls);
        for (const auto& item : dialog->items) {
            EXPECT_TRUE(item.windowClass.IsOrdinal());
            EXPECT_EQ(item.exStyle, 0u);
            EXPECT_TRUE(item.creationData.empty());
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            // The right and bottom edges must stay within the dialog, or the control would be
            // clipped. The second button of template 107 ends at 68 + 60 = 128, inside the width
            // of 135.
            EXPECT_LE(item.x + item.cx, dialog->cx) << "control " << item.id;
            EXPECT_LE(item.y + item.cy, dialog->cy) << "control " << item.id;
        }
    }
}

constexpr std::uint16_t kButton = host::kControlClassButton;
constexpr std::uint16_t kStatic = host::kControlClassStatic;
constexpr std::uint16_t kListBox = host::kControlClassListBox;

// The low bits mean different things for different classes: 3 makes a static control an icon,
// while the same 3 in kAutoCheckBox makes a button a check box. A style is therefore only
// meaningful together with windowClass.
constexpr std::uint32_t kIcon = 0x50000003;
// kText plus 0x80, the static style that shows an ampersand as typed instead of underlining the
// next letter.
constexpr std::uint32_t kTextAsTyped = 0x50020080;
constexpr std::uint32_t kText = 0x50020000;         // visible child, group, left-aligned
constexpr std::uint32_t kPushButton = 0x50010000;   // visible child, tab stop
constexpr std::uint32_t kAutoCheckBox = 0x50010003; // visible child, tab stop
constexpr std::uint32_t kAutoRadio = 0x50000009;    // visible child, no tab stop, no group
// Border, vertical scroll bar, tab stop, notifying, unsorted, no integral height.
constexpr std::uint32_t kFrameRateList = 0x50A10101;

// One control of one dialog. The title can be expected in three ways: a given text, the number of
// another resource, or merely some text that is not empty.
struct ExpectedControl {
    // Rows of the same dialog must stand together and in template order, because the test counts
    // positions from the first row of each dialog.
    std::uint16_t dialog;
    std::uint16_t id;
    std::uint16_t windowClass;
    std::uint32_t style;
    const wchar_t* text; // null: the control shows resource titleOrdinal, or a text of our own
    // Read only when text is null. Of the null rows, the icon names resource 101, and the one with
    // 0 accepts any title that is a non-empty text.
    std::uint16_t titleOrdinal;
    // In dialog units, which scale with the dialog's font, not in pixels.
    std::int16_t x, y, cx, cy;
};

// The controls of the templates whose layout is fixed, in template order.
constexpr ExpectedControl kControls[] = {
    {103, kNoId, kStatic, kIcon, nullptr, 101, 11, 17, 21, 20},
    {103, kNoId, kStatic, kTextAsTyped, L"Quorvix Version 1.0", 0, 38, 10, 70, 8},
    {103, kNoId, kStatic, kText, nullptr, 0, 38, 25, 70, 8},
    {107, 1002, kButton, kPushButton, L"Morror Row", 0, 7, 7, 58, 20},
    {107, 1003, kButton, kPushButton, L"Mirror Column", 0, 68, 7, 60, 20},
    {108, 1004, kButton, kAutoRadio, L"disable(no special effects)", 0, 13, 7, 106, 13},
    {108, 1005, kButton, kAutoRadio, L"monochrome", 0, 13, 24, 75, 13},
    {108, 1006, kButton, kAutoRadio, L"sepia", 0, 13, 41, 75, 13},
    {108, 1007, kButton, kAutoRadio, L"negative", 0, 13, 58, 75, 13},
    {108, 1008, kButton, kAutoRadio, L"solarization with unmodified UV", 0, 13, 75, 115, 13},
    {108, 1009, kButton, kAutoRadio, L"solarization with UV", 0, 13, 92, 75, 13},
    {109, 1004, kButton, kAutoRadio, L"gamma=1.0", 0, 7, 9, 92, 22},
    {109, 1005, kButton, kAutoRadio, L"gamma=0.56", 0, 7, 25, 92, 22},
    {109, 1006, kButton, kAutoRadio, L"gamma=0.45", 0, 7, 43, 92, 22},
    {109, 1007, kButton, kAutoRadio, L"user-defined gamma table", 0, 7, 59, 110, 22},
    {109, kNoId, kStatic, kText,
     L"Brightness can be adjusted by changing the gamma.But changing gamma to change brightness "
     L"is not recommended----just set the gamma to match your display device.",
     0, 7, 86, 155, 48},
    {110, 1004, kButton, kAutoRadio, L"No contrast correction", 0, 7, 7, 88, 10},
    {110, 1005, kButton, kAutoRadio, L"Contrast slope=1.25", 0, 7, 22, 88, 10},
    {110, 1006, kButton, kAutoRadio, L"Contrast slope=1.75", 0, 7, 37, 88, 10},
    {110, 1007, kButton, kAutoRadio, L"Noise reduction contrast", 0, 7, 52, 101, 10},
    {111, 1011, kButton, kAutoCheckBox, L"Auto White Balance", 0, 7, 7, 135, 15},
    {112, 1014, kButton, kAutoCheckBox, L"Enable Auto Exposure", 0, 7, 7, 112, 15},
    {112, kNoId, kStatic, kText, L"Brightness Target:", 0, 7, 24, 91, 9},
    {112, kNoId, kStatic, kText, L"Stability:", 0, 7, 51, 93, 8},
    {112, 1015, kButton, kPushButton, L"Default", 0, 146, 34, 28, 10},
    {112, 1016, kButton, kPushButton, L"Default", 0, 146, 63, 28, 10},
    {112, kNoId, kStatic, kText,
     L"Notice: Brightness can only be adjusted when auto exposure is enabled.", 0, 7, 91, 173, 24},
    {113, 1012, kButton, kAutoCheckBox, L"Enable 2-D aperture correction", 0, 7, 7, 139, 15},
    {113, kNoId, kStatic, kText,
     L"Aperture correction can sharpen edges and the desirable sharping is programmable.", 0, 7, 70,
     173, 17},
    {113, kNoId, kStatic, kText, L"Aperture Correction Gain:", 0, 7, 22, 106, 8},
    {113, 1013, kButton, kPushButton, L"Default", 0, 35, 53, 50, 14},
    {115, 1019, kListBox, kFrameRateList, L"", 0, 16, 7, 86, 103},
    {115, 1, kButton, kPushButton, L"OK", 0, 29, 119, 67, 16},
};

TEST(ModuleResources, DialogControlsHaveTheirIdsClassesStylesTextsAndRectangles) {
    // No dialog has the id 0, so the first row is sure to load its template.
    std::uint16_t current = 0;
    std::optional<host::DialogTemplate> dialog;
    std::size_t index = 0;
    for (const auto& expected : kControls) {
        // A new dialog id loads that template and starts again at its first control. The rows of
        // 107 thus meet controls 0 and 1, and the first row of 108 meets control 0 again. Rows
        // split into two groups would be compared with the wrong controls.
        if (expected.dialog != current) {
            current = expected.dialog;
            dialog = LoadTemplate(current);
            index = 0;
        }
        SCOPED_TRACE("template " + std::to_string(current) + ", control " + std::to_string(index));
        ASSERT_TRUE(dialog);
        // Stops before reading past the parsed items. Controls beyond the listed rows go unnoticed
        // here; the control count in kTemplates catches them.
        ASSERT_LT(index, dialog->items.size());
        const auto& item = dialog->items[index++];
        EXPECT_EQ(item.id, expected.id);
        EXPECT_EQ(item.windowClass, ResourceId(expected.windowClass));
        EXPECT_EQ(item.style, expected.style);
        // This asks for a null pointer, not for an empty text: the list box has L"" and so must
        // have exactly an empty title.
        if (expected.text) {
            EXPECT_EQ(item.title, ResourceId(std::wstring(expected.text)));
        } else if (expected.titleOrdinal != 0) {
            EXPECT_EQ(item.title, ResourceId(expected.titleOrdinal));
        } else {
            EXPECT_FALSE(item.title.IsOrdinal());
            EXPECT_FALSE(item.title.Name().empty());
        }
        EXPECT_EQ(item.x, expected.x);
        EXPECT_EQ(item.y, expected.y);
        EXPECT_EQ(item.cx, expected.cx);
        EXPECT_EQ(item.cy, expected.cy);
    }
}

TEST(ModuleResources, ColorKeyTemplateHasADefaultOkButtonAndThreeLabelledFields) {
    const auto dialog = LoadTemplate(114);
    ASSERT_TRUE(dialog);
    // Two bits, 0x40000000 and 0x10000000. That is why the check compares the masked style with
    // the whole constant: a test for nonzero would pass with only one of them set.
    constexpr std::uint32_t kVisibleChild = 0x50000000;
    constexpr std::uint32_t kTabStop = 0x00010000;
    // The low four bits hold the kind of button as a number, not as separate flags, so they are
    // masked out and compared whole: 0x50010001 gives 1.
    constexpr std::uint32_t kButtonType = 0x0F;
    constexpr std::uint32_t kDefaultPushButton = 0x01;
    // Sets make the order of the controls irrelevant but would also swallow repeats. The count of
    // 7 that kTemplates expects of this template closes that gap: three fields, three labels and
    // one button leave no place for a second copy.
    std::set<std::uint16_t> fields;
    std::set<std::wstring> labels;
    int okButtons = 0;
    for (const auto& item : dialog->items) {
        EXPECT_EQ(item.style & kVisibleChild, kVisibleChild);
        if (item.windowClass == ResourceId(host::kControlClassEdit)) {
            EXPECT_EQ(item.style & kTabStop, kTabStop);
            fields.insert(item.id);
        } else if (item.windowClass == ResourceId(host::kControlClassStatic)) {
            EXPECT_EQ(item.id, kNoId);
            labels.insert(item.title.Name());
        } else {
            // Whatever is neither a field nor a label must be the OK button, so a control of any
            // other class ends the test here.
            ASSERT_EQ(item.windowClass, ResourceId(host::kControlClassButton));
            EXPECT_EQ(item.id, 1);
            EXPECT_EQ(item.title, ResourceId(std::wstring(L"OK")));
            EXPECT_EQ(item.style & kButtonType, kDefaultPushButton);
            ++okButtons;
        }
    }
    EXPECT_EQ(fields, (std::set<std::uint16_t>{1017, 1018, 1019}));
    EXPECT_EQ(labels, (std::set<std::wstring>{L"R:", L"G:", L"B:"}));
    EXPECT_EQ(okButtons, 1);
    // The red field comes first among the fields, so it takes the focus when the dialog opens.
    const auto firstField = std::ranges::find(dialog->items, ResourceId(host::kControlClassEdit),
                                              &host::DialogItem::windowClass);
    // Must hold before the iterator is read on the next line.
    ASSERT_NE(firstField, dialog->items.end());
    EXPECT_EQ(firstField->id, 1017);
}

// 2 is IDCANCEL, the command that the dialog manager also sends for the Escape key. A button with
// this id would be indistinguishable from that key to the dialog's procedure.
TEST(ModuleResources, NoTemplateHasAButtonWithId2) {
    for (std::uint16_t id = 103; id <= 115; ++id) {
        const auto dialog = LoadTemplate(id);
        ASSERT_TRUE(dialog) << id;
        for (const auto& item : dialog->items) {
            EXPECT_NE(item.id, 2) << "template " << id;
        }
    }
}

TEST(ModuleResources, IconGroup101HasA32And16PixelImageIn16Colours) {
    const auto group = host::ParseIconGroup(Module().FindData(host::kResourceTypeGroupIcon, 101));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type, host::kIconGroupTypeIcon);
    ASSERT_EQ(group->entries.size(), 2u);
    // The order matters: the larger image is the first entry of the group.
    const int sides[] = {32, 16};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& entry = group->entries[i];
        const int side = sides[i];
        SCOPED_TRACE("image " + std::to_string(side));
        EXPECT_EQ(entry.width, side);
        EXPECT_EQ(entry.height, side);
        // The colour count and the depth below have to agree: 4 bits per pixel give 16 colours.
        EXPECT_EQ(entry.colorCount, 16);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bitCount, 4);
        // The group only describes its images. Each picture is an icon resource of its own, found
        // through iconId, and its length must be the one that the group states.
        const auto data = Module().FindData(host::kResourceTypeIcon, entry.iconId);
        ASSERT_EQ(data.size(), entry.bytesInResource);
        const auto image = host::DecodeIconImage(data);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, side);
        // The decoded height is that of the picture alone. The bitmap header inside the data
        // counts the mask rows as well, so it states twice this value.
        EXPECT_EQ(image->height, side);
        EXPECT_EQ(image->bitCount, 4);
        // A picture on a transparent ground: the corners show through, the middle does not.
        EXPECT_EQ(image->At(0, 0), 0u);
        // A transparent pixel is zero as a whole, colour included, not just in its alpha byte.
        EXPECT_EQ(image->At(side - 1, side - 1), 0u);
        // Pixels are 0xAARRGGBB, so the shift leaves the alpha; 0xFF is opaque. The points looked
        // at are (16, 16) and (8, 8).
        EXPECT_EQ(image->At(side / 2, side / 2) >> 24, 0xFFu);
    }
}

} // namespace
