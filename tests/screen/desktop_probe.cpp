// What the desktop-window test needs besides xdotool: where the screen draws a menu title or
// item (the same layout the window uses), a picture of an X window, and whether two pictures
// show the moving test pattern in a region.
//
//   desktop_probe title TITLE                 centre of the menu title, in the phone's pixels
//   desktop_probe item TITLE ITEM             centre of an item of that title's menu
//   desktop_probe grab WINDOW OUT.png         the X window (an id) as a PNG
//   desktop_probe bars A.png L T R B          exit 0 when the region shows the colour bars
//   desktop_probe moving A.png B.png L T R B  exit 0 when the region shows the colour bars in
//                                             both pictures and differs between them
//   desktop_probe bar A.png                   exit 0 when the picture shows the command bar
//   desktop_probe panel A.png TITLE           exit 0 when the picture shows that title's menu
//                                             open (its panel drawn over the black background)
//   desktop_probe close WINDOW                asks the X window (an id) to close, as the close
//                                             button of a window manager does
//   desktop_probe control DIALOG L,T,R,B ID   centre of control ID of dialog template DIALOG
//                                             shown at L,T,R,B (its `state dialog` rect=)
//   desktop_probe scrollbar DIALOG L,T,R,B X Y W H MAX POS PART
//                                             a point of a scroll bar the dialog made at X, Y
//                                             of its client area, W x H, range 0..MAX at POS:
//                                             PART is thumb, left (arrow) or right (arrow)
//   desktop_probe holds A.png B.png X Y        exit 0 when A shows B exactly, pixel for pixel,
//                                             with B's top left corner at X Y of A
//   desktop_probe crop A.png X Y W H OUT.png   the part of A at X Y, W x H, as OUT.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/host/program_module.h"
#include "platform/host/resources/dialog_template.h"
#include "platform/host/resources/menu_template.h"
#include "platform/host/screen/font.h"
#include "platform/host/screen/png_file.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/user/control_layout.h"
#include "platform/host/user/dialog_manager.h"
#include "platform/host/user/menu_layout.h"
#include "platform/host/user/module_resources.h"
#include "platform/host/user/screen_views.h"
#include "resources/embedded_resources.h"
#include "resources/resource_ids.h"

// Last, for the macros the X headers define.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

HINSTANCE const kModule = host::kProgramModule;

int Fail(const std::string& message) {
    std::fprintf(stderr, "desktop_probe: %s\n", message.c_str());
    return 2;
}

std::optional<host::MenuTemplate> MainMenu() {
    if (!host::RegisterModule(kModule, {kQuorvixResources, kQuorvixResourcesSize})) {
        return std::nullopt;
    }
    HRSRC resource = FindResourceW(kModule, MAKEINTRESOURCEW(IDR_MAIN_MENU), RT_MENU);
    if (resource == nullptr) {
        return std::nullopt;
    }
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(kModule, resource)));
    return host::ParseMenuTemplate(
        std::span(bytes, static_cast<std::size_t>(SizeofResource(kModule, resource))));
}

std::optional<host::DialogTemplate> DialogOf(int id) {
    if (!host::RegisterModule(kModule, {kQuorvixResources, kQuorvixResourcesSize})) {
        return std::nullopt;
    }
    HRSRC resource = FindResourceW(kModule, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (resource == nullptr) {
        return std::nullopt;
    }
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(kModule, resource)));
    return host::ParseDialogTemplate(
        std::span(bytes, static_cast<std::size_t>(SizeofResource(kModule, resource))));
}

// Where the client area of dialog `id` starts on the screen when its window is at `rect`
// ("L,T,R,B").
std::optional<POINT> ClientOrigin(const host::DialogTemplate& dialog, const char* rect) {
    RECT window{};
    if (std::sscanf(rect, "%d,%d,%d,%d", &window.left, &window.top, &window.right,
                    &window.bottom) != 4) {
        return std::nullopt;
    }
    const host::WindowFrame frame =
        host::FrameLayout(window, dialog.style, dialog.exStyle, host::WindowKind::Dialog);
    return POINT{frame.client.left, frame.client.top};
}

int Control(char** argv) {
    const auto dialog = DialogOf(std::atoi(argv[2]));
    const auto origin = dialog ? ClientOrigin(*dialog, argv[3]) : std::nullopt;
    if (!origin) {
        return Fail(std::string("no dialog ") + argv[2] + " at " + argv[3]);
    }
    const int id = std::atoi(argv[4]);
    for (const host::DialogItem& item : dialog->items) {
        if (item.id == id) {
            const RECT rect = host::DialogUnitsToPixels(host::BaseUnitsOf(dialog->font), item.x,
                                                        item.y, item.cx, item.cy);
            std::printf("%d %d\n", static_cast<int>(origin->x + (rect.left + rect.right) / 2),
                        static_cast<int>(origin->y + (rect.top + rect.bottom) / 2));
            return 0;
        }
    }
    return Fail(std::string("dialog ") + argv[2] + " has no control " + argv[4]);
}

int ScrollBarPoint(char** argv) {
    const auto dialog = DialogOf(std::atoi(argv[2]));
    const auto origin = dialog ? ClientOrigin(*dialog, argv[3]) : std::nullopt;
    if (!origin) {
        return Fail(std::string("no dialog ") + argv[2] + " at " + argv[3]);
    }
    const int x = origin->x + std::atoi(argv[4]);
    const int y = origin->y + std::atoi(argv[5]);
    const RECT bar = host::MakeRect(x, y, x + std::atoi(argv[6]), y + std::atoi(argv[7]));
    host::ScrollState scroll;
    scroll.maximum = std::atoi(argv[8]);
    scroll.position = std::atoi(argv[9]);
    const host::ScrollBarParts parts = host::ScrollBarLayout(bar, false, scroll);
    const std::string part = argv[10];
    const RECT target = part == "thumb"  ? parts.thumb
                        : part == "left" ? parts.lowArrow
                                         : parts.highArrow;
    std::printf("%d %d\n", static_cast<int>((target.left + target.right) / 2),
                static_cast<int>((target.top + target.bottom) / 2));
    return 0;
}

bool SameText(const std::wstring& item, const std::string& wanted) {
    return host::ToUtf8(host::user::MenuTextShown(item)) == wanted || host::ToUtf8(item) == wanted;
}

// The main menu on the command bar along the top of the main window, with its close box, laid
// out as the window lays it out, and which of its titles a probe names.
struct CommandBarView {
    std::unique_ptr<host::Fonts> fonts;
    host::MenuTemplate menu;
    host::MenuBarParts bar;
    std::size_t title = 0; // the index of the title named

    // The panel of the named title's drop-down menu.
    host::MenuPanel Panel() const {
        return host::MenuPanelsLayout(*fonts, bar, menu, {{static_cast<int>(title)}, -1}).at(0);
    }
};

// The command bar with the title `title` (as shown or as held) found on it; `error` says what
// was missing otherwise.
std::optional<CommandBarView> CommandBarWithTitle(const std::string& title, std::string& error) {
    CommandBarView view;
    view.fonts = host::Fonts::Load(error);
    if (!view.fonts) {
        return std::nullopt;
    }
    auto menu = MainMenu();
    if (!menu) {
        error = "the main menu is not in the module's resources";
        return std::nullopt;
    }
    view.menu = std::move(*menu);
    view.bar = host::MenuBarLayout(
        *view.fonts, host::MakeRect(0, 0, host::kScreenWidth, host::kCommandBarHeight), view.menu,
        true);
    for (; view.title < view.menu.items.size(); ++view.title) {
        if (SameText(view.menu.items[view.title].text, title)) {
            return view;
        }
    }
    error = "the menu has no title " + title;
    return std::nullopt;
}

int Locate(int argc, char** argv) {
    std::string error;
    const auto view = CommandBarWithTitle(argv[2], error);
    if (!view) {
        return Fail(error);
    }
    RECT target = view->bar.titles[view->title];
    if (argc == 4) {
        const auto& items = view->menu.items[view->title].items;
        std::size_t found = items.size();
        for (std::size_t j = 0; j < items.size(); ++j) {
            if (SameText(items[j].text, argv[3])) {
                found = j;
            }
        }
        if (found == items.size()) {
            return Fail(std::string("the menu ") + argv[2] + " has no item " + argv[3]);
        }
        target = view->Panel().items[found];
    }
    std::printf("%d %d\n", static_cast<int>((target.left + target.right) / 2),
                static_cast<int>((target.top + target.bottom) / 2));
    return 0;
}

int Grab(const char* windowId, const char* path) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return Fail("no X display");
    }
    const Window window = static_cast<Window>(std::strtoul(windowId, nullptr, 0));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return Fail(std::string("no window ") + windowId);
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return Fail("the window's picture cannot be read");
    }
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) {
            return 0u;
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long top = mask >> shift;
        return static_cast<unsigned>(value * 255 / top);
    };
    host::RgbImage picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back((channel(pixel, image->red_mask) << 16) |
                                     (channel(pixel, image->green_mask) << 8) |
                                     channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    std::string error;
    if (!host::WritePng(path, picture, error)) {
        return Fail(std::string("cannot write ") + path + ": " + error);
    }
    return 0;
}

int Moving(char** argv, bool compare) {
    std::string error;
    const auto a = host::ReadPng(argv[2], error);
    const auto b = host::ReadPng(compare ? argv[3] : argv[2], error);
    if (!compare) {
        --argv; // the region follows the one picture
    }
    if (!a || !b || a->width != b->width || a->height != b->height) {
        return Fail("two pictures of one size are needed: " + error);
    }
    const int left = std::atoi(argv[4]);
    const int top = std::atoi(argv[5]);
    const int right = std::min(std::atoi(argv[6]), a->width);
    const int bottom = std::min(std::atoi(argv[7]), a->height);
    std::set<std::uint32_t> colours;
    long saturated = 0;
    long changed = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t pa = a->pixels[static_cast<std::size_t>(y * a->width + x)];
            const std::uint32_t pb = b->pixels[static_cast<std::size_t>(y * b->width + x)];
            colours.insert(pa);
            const int r = static_cast<int>((pa >> 16) & 0xFF);
            const int g = static_cast<int>((pa >> 8) & 0xFF);
            const int bl = static_cast<int>(pa & 0xFF);
            saturated += std::max({r, g, bl}) - std::min({r, g, bl}) > 100 ? 1 : 0;
            changed += pa != pb ? 1 : 0;
        }
    }
    const long area = static_cast<long>(right - left) * (bottom - top);
    std::printf("colours %zu, saturated %ld of %ld, changed %ld\n", colours.size(), saturated, area,
                changed);
    // The colour bars: several strong colours over much of the region; the square and the
    // frame number move between the pictures.
    const bool pattern = colours.size() >= 6 && saturated * 4 >= area;
    const bool moving = changed >= 200;
    return pattern && (moving || !compare) ? 0 : 1;
}

// The share of `area` in the picture that is not the main window's black background, in
// pixels: `lit` of `all`.
void Lit(const host::RgbImage& picture, const RECT& area, long& lit, long& all) {
    lit = 0;
    all = 0;
    for (int y = area.top; y < std::min<int>(area.bottom, picture.height); ++y) {
        for (int x = area.left; x < std::min<int>(area.right, picture.width); ++x) {
            const std::uint32_t pixel =
                picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            lit += (pixel & 0x00FFFFFF) > 0x00202020 ? 1 : 0;
            ++all;
        }
    }
}

// Whether the picture shows the command bar drawn: the program is up.
int Bar(const char* path) {
    std::string error;
    const auto picture = host::ReadPng(path, error);
    if (!picture) {
        return Fail(error);
    }
    long lit = 0;
    long all = 0;
    Lit(*picture, host::MakeRect(0, 0, host::kScreenWidth, host::kCommandBarHeight), lit, all);
    return all > 0 && lit * 2 > all ? 0 : 1;
}

// Whether the picture shows the drop-down menu of `title` open: its panel, which is drawn in the
// face colour, covers what is otherwise the main window's black background.
int Panel(const char* path, const std::string& title) {
    std::string error;
    const auto picture = host::ReadPng(path, error);
    if (!picture) {
        return Fail(error);
    }
    const auto view = CommandBarWithTitle(title, error);
    if (!view) {
        return Fail(error);
    }
    long lit = 0;
    long all = 0;
    Lit(*picture, view->Panel().panel, lit, all);
    std::printf("panel of %s: %ld of %ld pixels lit\n", title.c_str(), lit, all);
    return all > 0 && lit * 2 > all ? 0 : 1;
}

// The window manager's close: WM_DELETE_WINDOW sent to the window. Xvfb has no window manager.
int Close(const char* id) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return Fail("no X display");
    }
    const Window window = std::strtoul(id, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0 ? 0 : Fail("the close was not sent");
}

int Holds(const char* outer, const char* inner, int left, int top) {
    std::string error;
    const auto a = host::ReadPng(outer, error);
    const auto b = host::ReadPng(inner, error);
    if (!a || !b) {
        return Fail("cannot read the pictures: " + error);
    }
    if (left < 0 || top < 0 || left + b->width > a->width || top + b->height > a->height) {
        return Fail("the picture does not fit there");
    }
    long differ = 0;
    for (int y = 0; y < b->height; ++y) {
        for (int x = 0; x < b->width; ++x) {
            const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(b->width) +
                            static_cast<std::size_t>(x);
            const auto there =
                static_cast<std::size_t>(top + y) * static_cast<std::size_t>(a->width) +
                static_cast<std::size_t>(left + x);
            differ += b->pixels[at] != a->pixels[there] ? 1 : 0;
        }
    }
    std::printf("%ld of %d pixels differ\n", differ, b->width * b->height);
    return differ == 0 ? 0 : 1;
}

int Crop(char** argv) {
    std::string error;
    const auto a = host::ReadPng(argv[2], error);
    if (!a) {
        return Fail("cannot read the picture: " + error);
    }
    const int left = std::atoi(argv[3]);
    const int top = std::atoi(argv[4]);
    host::RgbImage part;
    part.width = std::atoi(argv[5]);
    part.height = std::atoi(argv[6]);
    if (left < 0 || top < 0 || part.width <= 0 || part.height <= 0 ||
        left + part.width > a->width || top + part.height > a->height) {
        return Fail("the part is not within the picture");
    }
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
            part.pixels.push_back(
                a->pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(a->width) +
                          static_cast<std::size_t>(left + x)]);
        }
    }
    if (!host::WritePng(argv[7], part, error)) {
        return Fail(std::string("cannot write ") + argv[7] + ": " + error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "title" && argc == 3) {
        return Locate(argc, argv);
    }
    if (command == "item" && argc == 4) {
        return Locate(argc, argv);
    }
    if (command == "grab" && argc == 4) {
        return Grab(argv[2], argv[3]);
    }
    if (command == "bars" && argc == 7) {
        return Moving(argv, false);
    }
    if (command == "moving" && argc == 8) {
        return Moving(argv, true);
    }
    if (command == "bar" && argc == 3) {
        return Bar(argv[2]);
    }
    if (command == "panel" && argc == 4) {
        return Panel(argv[2], argv[3]);
    }
    if (command == "close" && argc == 3) {
        return Close(argv[2]);
    }
    if (command == "control" && argc == 5) {
        return Control(argv);
    }
    if (command == "scrollbar" && argc == 11) {
        return ScrollBarPoint(argv);
    }
    if (command == "holds" && argc == 6) {
        return Holds(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (command == "crop" && argc == 8) {
        return Crop(argv);
    }
    return Fail("usage: title TITLE | item TITLE ITEM | grab WINDOW OUT.png | "
                "bars A.png LEFT TOP RIGHT BOTTOM | moving A.png B.png LEFT TOP RIGHT BOTTOM | "
                "bar A.png | panel A.png TITLE | close WINDOW | holds A.png B.png X Y | "
                "crop A.png X Y W H OUT.png");
}
