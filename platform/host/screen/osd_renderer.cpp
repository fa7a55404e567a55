/*
 * Paints the windows and open menus onto a canvas the size of the screen, redoing only the area
 * that changed. Update captures a scene, compares it with the one shown last, draws the new scene
 * clipped to the bounding rectangle of the differences, and keeps it for the next comparison. Draw
 * walks the windows as a tree, parents before children, and puts the menus on top. Each kind of
 * window has its own drawing routine, which reads its state from the captured view. Decoded icons
 * stay cached between frames.
 */
#include "platform/host/screen/osd_renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/host/user/control_layout.h"
#include "platform/host/user/menu_layout.h"

namespace host {

namespace {

using user::PushedPart;
using user::WindowView;

bool IsChild(const WindowView& view) {
    return (view.style & WS_CHILD) != 0;
}

// A hidden window covers nothing, so showing one contributes only its new rectangle to the changed
// area, and hiding one only its old rectangle.
RECT Bounds(const WindowView& view) {
    return view.shown ? view.rect : RECT{0, 0, 0, 0};
}

// Centres a line of text vertically and returns its baseline. In a box from 10 to 32, a font with
// height 16 and ascent 12 gives 10 + 3 + 12 = 25.
int Baseline(const RECT& box, const Fonts::Metrics& metrics) {
    return box.top + (box.bottom - box.top - metrics.height) / 2 + metrics.ascent;
}

// Text with its '&' marks as the window system shows them: the letter after a mark underlined.
void DrawMarkedText(Painter& painter, const Fonts& fonts, int x, int baseline,
                    const std::wstring& text, int pixels, Pixel colour) {
    // Stays -1 when the text has no marked letter. Otherwise it is an index into `shown`, where
    // the marks are already gone, not into `text`.
    int mnemonic = -1;
    const std::wstring shown = user::MenuTextShown(text, &mnemonic);
    fonts.Draw(painter, x, baseline, shown, pixels, FontWeight::Regular, colour);
    if (mnemonic >= 0) {
        const auto at = static_cast<std::size_t>(mnemonic);
        // Fonts adds plain advances without kerning, so the width of the letters before the marked
        // one is exactly its pen offset.
        const int left =
            x + fonts.Width(std::wstring_view(shown).substr(0, at), pixels, FontWeight::Regular);
        const int width =
            fonts.Width(std::wstring_view(shown).substr(at, 1), pixels, FontWeight::Regular);
        painter.HorizontalLine(left, left + width, baseline + 2, colour);
    }
}

// Leaves the marks out of the measure; counting them would push centred labels to the left.
int MarkedTextWidth(const Fonts& fonts, const std::wstring& text, int pixels) {
    return fonts.Width(user::MenuTextShown(text), pixels, FontWeight::Regular);
}

// A check mark in a 9 x 9 box whose top-left is (x, y): seven columns of three pixels, down
// and then up, as the phone draws it.
void DrawCheckMark(Painter& painter, int x, int y, Pixel colour) {
    for (int column = 0; column < 7; ++column) {
        // The tops run 2, 3, 4 and then 3, 2, 1, 0, so the short stroke falls and the long one
        // rises. The lines exclude their end, which makes each column three pixels high.
        const int top = column <= 2 ? 2 + column : 6 - column;
        painter.VerticalLine(x + 1 + column, y + 1 + top, y + 4 + top, colour);
    }
}

// A filled triangle pointing left, right, up or down, centred in `box`.
enum class Towards { Left, Right, Up, Down };
void DrawArrow(Painter& painter, const RECT& box, Towards towards, Pixel colour) {
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // A quarter of the shorter side, but at least 2, so that the shape still reads as a triangle.
    // A 16 x 16 box gives 4 rows of 1, 3, 5 and 7 pixels.
    const int size = std::max(2, std::min(width, height) / 4);
    const int cx = box.left + width / 2;
    const int cy = box.top + height / 2;
    for (int i = 0; i < size; ++i) {
        // Row i of the triangle has 2i+1 pixels, from the point outwards.
        switch (towards) {
        case Towards::Left:
            // The point lies half the size before the centre and the rows grow away from it, which
            // keeps the triangle in the middle of the box. The other directions mirror this; the +
            // 1 is there because line ends are exclusive.
            painter.VerticalLine(cx - size / 2 + i, cy - i, cy + i + 1, colour);
            break;
        case Towards::Right:
            painter.VerticalLine(cx + size / 2 - i, cy - i, cy + i + 1, colour);
            break;
        case Towards::Up:
            painter.HorizontalLine(cx - i, cx + i + 1, cy - size / 2 + i, colour);
            break;
        case Towards::Down:
            painter.HorizontalLine(cx - i, cx + i + 1, cy + size / 2 - i, colour);
            break;
        }
    }
}

// The "x" of a close box, centred in `box`.
void DrawCross(Painter& painter, const RECT& box, Pixel colour) {
    const int cx = box.left + (box.right - box.left) / 2;
    const int cy = box.top + (box.bottom - box.top) / 2;
    // Each stroke is two pixels wide. The second one uses row cy - i - 1 rather than cy - i, so
    // that both strokes cover the same eight rows, from cy - 4 to cy + 3.
    for (int i = -4; i <= 3; ++i) {
        painter.Point(cx + i, cy + i, colour);
        painter.Point(cx + i + 1, cy + i, colour);
        painter.Point(cx + i, cy - i - 1, colour);
        painter.Point(cx + i + 1, cy - i - 1, colour);
    }
}

void DrawButtonFace(Painter& painter, const RECT& rect, bool pressed) {
    // The fill comes first because the edges are drawn over it. A pressed face swaps its raised
    // edge for a black frame with a shadow line inside.
    painter.Fill(rect, palette::kFace);
    if (pressed) {
        painter.Frame(rect, palette::kBlack);
        painter.Frame(Inset(rect, 1), palette::kShadow);
    } else {
        DrawRaised(painter, rect);
    }
}

void DrawScrollBar(Painter& painter, const ScrollBarParts& parts, bool enabled,
                   std::optional<RECT> thumbOverride, PushedPart pushed) {
    painter.Fill(parts.bar, MakePixel(224, 224, 224));
    const Pixel arrows = enabled ? palette::kBlack : palette::kGreyText;
    DrawButtonFace(painter, parts.lowArrow, pushed == PushedPart::LowArrow);
    DrawButtonFace(painter, parts.highArrow, pushed == PushedPart::HighArrow);
    DrawArrow(painter, parts.lowArrow, parts.vertical ? Towards::Up : Towards::Left, arrows);
    DrawArrow(painter, parts.highArrow, parts.vertical ? Towards::Down : Towards::Right, arrows);
    // During a drag the caller passes its own thumb rectangle; the arrows and the trough still
    // come from `parts`. An empty thumb, as in a bar without room for a trough, is not drawn.
    const RECT thumb = thumbOverride.value_or(parts.thumb);
    if (!IsEmpty(thumb)) {
        DrawButtonFace(painter, thumb, false);
    }
}

} // namespace

// Fonts cannot be copied, so the renderer refers to the caller's object, which must outlive it.
OsdRenderer::OsdRenderer(const Fonts& fonts)
    : fonts_(fonts), canvas_(kScreenWidth, kScreenHeight) {}

OsdRenderer::~OsdRenderer() = default;

// Comparing and drawing both work on this snapshot, so the picture on the canvas always matches
// the scene that the next comparison starts from.
OsdRenderer::Scene OsdRenderer::Capture() {
    Scene scene;
    scene.windows = user::AllWindows();
    scene.bar = user::CommandBar();
    return scene;
}

RECT OsdRenderer::MenuBounds(const Scene& scene) const {
    // Without an open menu there is nothing beyond the windows themselves, and those are compared
    // one by one.
    if (!scene.bar || !scene.bar->items || scene.bar->tracking.open.empty()) {
        return {0, 0, 0, 0};
    }
    const auto bar =
        MenuBarLayout(fonts_, scene.bar->bar.rect, *scene.bar->items, scene.bar->closeBox);
    // The bar's own rectangle is included because opening or closing a menu also changes the
    // highlight of its title.
    RECT bounds = scene.bar->bar.rect;
    for (const auto& panel :
         MenuPanelsLayout(fonts_, bar, *scene.bar->items, scene.bar->tracking)) {
        bounds = host::Bounds(bounds, panel.panel);
    }
    return bounds;
}

// Pairs the windows of both scenes by handle and collects the bounds of the differences. The
// result is a single rectangle, so two small changes in opposite corners cause nearly the whole
// screen to be redrawn.
RECT OsdRenderer::Changes(const Scene& before, const Scene& now) const {
    RECT dirty{0, 0, 0, 0};
    std::map<HWND, const WindowView*> old;
    for (const WindowView& view : before.windows) {
        old.emplace(view.window, &view);
    }
    for (const WindowView& view : now.windows) {
        auto it = old.find(view.window);
        if (it == old.end()) {
            dirty = host::Bounds(dirty, Bounds(view));
            continue;
        }
        if (*it->second != view) {
            // Both rectangles are needed: a moved window must be drawn at its new place, and what
            // it covered at the old one must come back.
            dirty = host::Bounds(dirty, host::Bounds(Bounds(*it->second), Bounds(view)));
        }
        // Matched windows are removed, so what remains in `old` after the loop are the windows
        // that no longer exist.
        old.erase(it);
    }
    for (const auto& [handle, view] : old) {
        dirty = host::Bounds(dirty, Bounds(*view));
    }
    // Menu panels are not in the window list, so a moved highlight or an opened sub-menu would go
    // unnoticed without this. Taking the menu bounds of both scenes also clears the panels of a
    // menu that has just closed.
    const bool barChanged =
        before.bar.has_value() != now.bar.has_value() ||
        (before.bar && now.bar &&
         (before.bar->tracking != now.bar->tracking || before.bar->items != now.bar->items));
    if (barChanged) {
        dirty = host::Bounds(dirty, host::Bounds(MenuBounds(before), MenuBounds(now)));
    }
    // Windows may reach past the screen, but the redrawn area must lie on the canvas.
    return Intersection(dirty, MakeRect(0, 0, kScreenWidth, kScreenHeight));
}

RECT OsdRenderer::Update() {
    Scene now = Capture();
    // Nothing has been shown before the first call, so that one draws the full screen.
    const RECT dirty = shown_ ? Changes(*shown_, now) : MakeRect(0, 0, kScreenWidth, kScreenHeight);
    if (!IsEmpty(dirty)) {
        Draw(now, dirty);
    }
    // Moved only after drawing, since Draw still reads the scene. It is kept even when nothing was
    // drawn, and the returned rectangle is then empty.
    shown_ = std::move(now);
    return dirty;
}

void OsdRenderer::Draw(const Scene& scene, const RECT& area) {
    Painter screen(canvas_, area, false);
    // Clears whatever vanished or moved windows left in the area; everything that overlaps it is
    // painted again below.
    screen.Fill(area, palette::kBlack);
    // Children are grouped once per frame and keep the order of the window list. The pointers
    // refer into `scene`, which outlives this call.
    std::map<HWND, std::vector<const WindowView*>> children;
    for (const WindowView& view : scene.windows) {
        if (IsChild(view)) {
            children[view.parent].push_back(&view);
        }
    }
    // Each top-level window in creation order (dialogs come after their owner), then its
    // children inside its client area, each after the one it was created after.
    std::function<void(const WindowView&, const Painter&)> drawTree = [&](const WindowView& view,
                                                                          const Painter& within) {
        // Returning before the children are visited hides everything inside a hidden window,
        // whatever the children's own flags say.
        if (!view.shown) {
            return;
        }
        // The drawing routine gets a copy, so nothing it does to its painter reaches the children
        // or the siblings.
        Painter painter = within;
        DrawWindow(painter, scene, view);
        auto it = children.find(view.window);
        if (it == children.end()) {
            return;
        }
        const RECT client = FrameLayout(view.rect, view.style, view.exStyle, view.kind).client;
        // Built from `within`, so the clipping nests: a grandchild is also limited by the client
        // area of its grandparent.
        const Painter inner = within.Within(client).Marking(true);
        for (const WindowView* child : it->second) {
            drawTree(*child, inner);
        }
    };
    // Children are reached only through their parent, so this loop starts with the top-level
    // windows alone.
    for (const WindowView& view : scene.windows) {
        if (!IsChild(view)) {
            drawTree(view, screen.Marking(true));
        }
    }
    // Drawn last so that an open menu lies over each window, dialogs included.
    Painter menus = screen.Marking(true);
    DrawMenus(menus, scene);
}

const IconImage* OsdRenderer::Icon(std::uint16_t id) {
    auto it = icons_.find(id);
    if (it != icons_.end()) {
        // An entry without an image records an earlier failure, so a missing or unreadable icon is
        // looked up only once.
        return it->second ? &*it->second : nullptr;
    }
    std::optional<IconImage> image;
    // Yields an empty span when the resource is missing. Resource memory belongs to the loaded
    // module, so the span is not freed.
    auto bytesOf = [](LPCWSTR name, LPCWSTR type) -> std::span<const unsigned char> {
        HRSRC resource = FindResourceW(nullptr, name, type);
        HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(nullptr, resource);
        if (loaded == nullptr) {
            return {};
        }
        return {static_cast<const unsigned char*>(LockResource(loaded)),
                static_cast<std::size_t>(SizeofResource(nullptr, resource))};
    };
    if (const auto group = ParseIconGroup(bytesOf(MAKEINTRESOURCEW(id), RT_GROUP_ICON))) {
        // The 32 x 32 image, as the phone shows an icon control.
        const IconGroupEntry* best = nullptr;
        for (const auto& entry : group->entries) {
            // The strict comparison keeps the earlier entry on a tie: of widths 16 and 48, both 16
            // away from 32, the one listed first wins.
            if (best == nullptr || std::abs(entry.width - 32) < std::abs(best->width - 32)) {
                best = &entry;
            }
        }
        if (best != nullptr) {
            // The group holds only a directory of sizes and ids; the pixels are in a separate
            // RT_ICON resource named by the chosen id.
            image = DecodeIconImage(bytesOf(MAKEINTRESOURCEW(best->iconId), RT_ICON));
        }
    }
    // Stored on success and failure alike. The returned pointer refers to this cache entry, so the
    // caller must not free it.
    auto& stored = icons_[id];
    stored = std::move(image);
    return stored ? &*stored : nullptr;
}

OsdRenderer::TextLook OsdRenderer::LookOf(const WindowView& view) const {
    // A control without a font size of its own has 0 here and gets the system font.
    const int pixels = FontPixels(view.fontPoints);
    return {pixels, fonts_.MetricsOf(pixels, FontWeight::Regular),
            view.enabled ? palette::kBlack : palette::kGreyText};
}

void OsdRenderer::DrawWindow(Painter& painter, const Scene& scene, const WindowView& view) {
    // Skips only this window's own painting; drawTree still visits its children, which make the
    // same test for themselves.
    if (!painter.Touches(view.rect)) {
        return;
    }
    switch (view.kind) {
    case WindowKind::Program:
    case WindowKind::Dialog:
        DrawFramedWindow(painter, view);
        return;
    case WindowKind::CommandBar:
        DrawCommandBar(painter, scene, view);
        return;
    case WindowKind::Button:
        DrawButton(painter, view);
        return;
    case WindowKind::Static:
        DrawStatic(painter, view);
        return;
    case WindowKind::Edit:
        DrawEdit(painter, view);
        return;
    case WindowKind::ListBox:
        DrawListBox(painter, view);
        return;
    case WindowKind::ScrollBar:
        DrawScrollBarControl(painter, view);
        return;
    }
}

void OsdRenderer::DrawFramedWindow(Painter& painter, const WindowView& view) {
    const RECT& rect = view.rect;
    const auto frame = FrameLayout(rect, view.style, view.exStyle, view.kind);
    const bool dialog = view.kind == WindowKind::Dialog;
    // The frame width decides the edge: the modal width gets a raised one, the plain border width
    // a black line, and any other width none.
    if (WindowManager::FrameWidthFor(view.style, view.kind) == kModalFrameWidth) {
        DrawRaised(painter, rect);
    } else if (WindowManager::FrameWidthFor(view.style, view.kind) == kBorderWidth) {
        painter.Frame(rect, palette::kBlack);
    }
    if (!IsEmpty(frame.caption)) {
        painter.Fill(frame.caption, palette::kCaption);
        const int captionPixels = FontPixels(kSystemFontPoints);
        const auto bold = fonts_.MetricsOf(captionPixels, FontWeight::Bold);
        int textRight = frame.caption.right;
        for (const auto& box : {frame.closeBox, frame.okBox}) {
            if (box) {
                // The title must end 2 pixels before the leftmost box. With a close box at 216 and
                // an OK box at 187, it is cut at 185. The cut comes from the painter below, so a
                // long title is clipped and not shortened.
                textRight = std::min<int>(textRight, box->left - 2);
            }
        }
        Painter title = painter.Within(
            MakeRect(frame.caption.left, frame.caption.top, textRight, frame.caption.bottom));
        fonts_.Draw(title, frame.caption.left + 5, Baseline(frame.caption, bold), view.text,
                    captionPixels, FontWeight::Bold, palette::kWhite);
        if (frame.closeBox) {
            DrawButtonFace(painter, *frame.closeBox, view.pushed == PushedPart::CloseBox);
            DrawCross(painter, *frame.closeBox, palette::kBlack);
        }
        if (frame.okBox) {
            DrawButtonFace(painter, *frame.okBox, view.pushed == PushedPart::OkBox);
            // A fixed size that does not follow the window's font, because the box itself has a
            // fixed size.
            const int okPixels = 11;
            const auto okMetrics = fonts_.MetricsOf(okPixels, FontWeight::Bold);
            const int width = fonts_.Width(L"OK", okPixels, FontWeight::Bold);
            fonts_.Draw(painter,
                        frame.okBox->left + (frame.okBox->right - frame.okBox->left - width) / 2,
                        Baseline(*frame.okBox, okMetrics), L"OK", okPixels, FontWeight::Bold,
                        palette::kBlack);
        }
    }
    // The main window's background is not OSD content: the video shows through it.
    Painter client = painter.Marking(dialog || IsChild(view));
    // A background set for the window wins over the default of its kind, which is the dialog
    // colour for dialogs and black for the rest.
    const Pixel background = view.background ? PixelOf(*view.background)
                                             : (dialog ? PixelOf(kDialogColour) : palette::kBlack);
    // Must come before the children, which drawTree paints over this background afterwards.
    client.Fill(frame.client, background);
}

void OsdRenderer::DrawCommandBar(Painter& painter, const Scene& scene, const WindowView& view) {
    const RECT& rect = view.rect;
    painter.Fill(rect, palette::kFace);
    painter.HorizontalLine(rect.left, rect.right, rect.bottom - 1, palette::kShadow);
    // The scene describes the menu of one command bar. A bar window with another handle, or one
    // without a menu, shows just the empty strip.
    if (!scene.bar || !scene.bar->items || scene.bar->bar.window != view.window) {
        return;
    }
    const TextLook look = LookOf(view);
    const auto parts = MenuBarLayout(fonts_, rect, *scene.bar->items, scene.bar->closeBox);
    const auto& tracking = scene.bar->tracking;
    // The layout makes one title for each menu item, so `i` is valid for both lists.
    for (std::size_t i = 0; i < parts.titles.size(); ++i) {
        const RECT& title = parts.titles[i];
        // The first open level names the title whose panel is showing. Its background is filled
        // before the text, which turns white to stay readable.
        const bool open = !tracking.open.empty() && tracking.open[0] == static_cast<int>(i);
        if (open) {
            painter.Fill(title, palette::kCaption);
        }
        const std::wstring& text = scene.bar->items->items[i].text;
        const int width = MarkedTextWidth(fonts_, text, look.pixels);
        DrawMarkedText(painter, fonts_, title.left + (title.right - title.left - width) / 2,
                       Baseline(title, look.metrics), text, look.pixels,
                       open ? palette::kWhite : look.colour);
    }
    if (parts.closeBox) {
        DrawButtonFace(painter, *parts.closeBox, view.pushed == PushedPart::CloseBox);
        DrawCross(painter, *parts.closeBox, palette::kBlack);
    }
}

void OsdRenderer::DrawButton(Painter& painter, const WindowView& view) {
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole. Types other than check boxes and radio buttons are drawn as push
    // buttons.
    const DWORD type = view.style & BS_TYPEMASK;
    const bool pressed = view.pushed == PushedPart::Face;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
        type == BS_AUTORADIOBUTTON) {
        DrawCheckButton(painter, view, pressed);
    } else {
        DrawPushButton(painter, view, pressed);
    }
}

void OsdRenderer::DrawCheckButton(Painter& painter, const WindowView& view, bool pressed) {
    const TextLook look = LookOf(view);
    const RECT& rect = view.rect;
    const DWORD type = view.style & BS_TYPEMASK;
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    const int box = 13;
    const int top = rect.top + (rect.bottom - rect.top - box) / 2;
    const RECT mark = MakeRect(rect.left, top, rect.left + box, top + box);
    // The well takes the grey of the face while the button is held down or disabled, which is the
    // only sign of a press on these controls.
    const Pixel well = pressed || !view.enabled ? palette::kFace : palette::kWhite;
    if (radio) {
        // A sunken ring - dark above and to the left, light below and to the right - round a
        // white well with the dot, smoothed at the edges.
        const double centre = (box - 1) / 2.0;
        // Discs are blended from the largest to the smallest, each covering the middle of the one
        // before. What stays visible of the outer ones is a ring about one pixel wide.
        for (int y = 0; y < box; ++y) {
            for (int x = 0; x < box; ++x) {
                const double distance = std::hypot(x - centre, y - centre);
                const auto cover = [&](double radius) {
                    // Coverage falls from full to none over one pixel around the radius, which
                    // smooths the edge. For radius 6, a pixel 5.5 or less from the centre is full,
                    // one at 6 gets 127, and one at 6.5 gets nothing.
                    return static_cast<int>(std::clamp(radius + 0.5 - distance, 0.0, 1.0) * 255);
                };
                const int px = mark.left + x;
                const int py = mark.top + y;
                // The diagonal from bottom left to top right splits the ring into its dark and its
                // light half.
                const bool upperLeft = x + y < box - 1;
                painter.BlendPoint(px, py, upperLeft ? palette::kShadow : palette::kWhite,
                                   cover(6.0));
                painter.BlendPoint(px, py, upperLeft ? MakePixel(64, 64, 64) : palette::kLight,
                                   cover(5.0));
                painter.BlendPoint(px, py, well, cover(4.0));
                if (view.check == BST_CHECKED) {
                    painter.BlendPoint(px, py, look.colour, cover(2.2));
                }
            }
        }
    } else {
        DrawSunken(painter, mark);
        painter.Fill(Inset(mark, 2), well);
        // A check box can have a third state besides checked and unchecked; it shows the same mark
        // in the shadow colour.
        if (view.check != BST_UNCHECKED) {
            DrawCheckMark(painter, mark.left + 2, mark.top + 1,
                          view.check == BST_CHECKED ? look.colour : palette::kShadow);
        }
    }
    const RECT label = MakeRect(rect.left + box + 5, rect.top, rect.right, rect.bottom);
    // Clipped to the whole control and not to the label, because the focus frame starts 2 pixels
    // left of the label.
    Painter text = painter.Within(rect);
    DrawMarkedText(text, fonts_, label.left, Baseline(label, look.metrics), view.text, look.pixels,
                   look.colour);
    if (view.focused) {
        const int width = MarkedTextWidth(fonts_, view.text, look.pixels);
        // Going back from the baseline by the ascent gives the top of the text line, so the focus
        // frame hugs the text and not the full height of the control.
        const int textTop = Baseline(label, look.metrics) - look.metrics.ascent;
        text.DottedFrame(MakeRect(label.left - 2, textTop - 1, label.left + width + 2,
                                  textTop + look.metrics.height + 1),
                         palette::kBlack);
    }
}

void OsdRenderer::DrawPushButton(Painter& painter, const WindowView& view, bool pressed) {
    const TextLook look = LookOf(view);
    RECT face = view.rect;
    // The default button's extra black line is taken from the inside, so the control keeps its
    // size and the face shrinks by a pixel on each side.
    if ((view.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        painter.Frame(view.rect, palette::kBlack);
        face = Inset(view.rect, 1);
    }
    DrawButtonFace(painter, face, pressed);
    const int width = MarkedTextWidth(fonts_, view.text, look.pixels);
    // The label moves one pixel right and down with the pressed face.
    const int shift = pressed ? 1 : 0;
    // Keeps a label that is too long off the two-pixel edge of the face.
    Painter text = painter.Within(Inset(face, 2));
    DrawMarkedText(text, fonts_, face.left + (face.right - face.left - width) / 2 + shift,
                   Baseline(face, look.metrics) + shift, view.text, look.pixels, look.colour);
    if (view.focused) {
        text.DottedFrame(Inset(face, 4), palette::kBlack);
    }
}

void OsdRenderer::DrawStatic(Painter& painter, const WindowView& view) {
    const RECT& rect = view.rect;
    // The low five bits hold the type of a static control. An icon control ends here even when its
    // image cannot be found, so its text is never drawn in place of the picture.
    if ((view.style & 0x1F) == SS_ICON) {
        if (view.icon) {
            if (const IconImage* icon = Icon(*view.icon)) {
                painter.Image(rect.left, rect.top, icon->width, icon->height, icon->pixels.data());
            }
        }
        return;
    }
    const TextLook look = LookOf(view);
    Painter text = painter.Within(rect);
    // Unless the style turns prefixes off, the '&' marks are removed before wrapping, so they do
    // not count towards the line width. No letter is underlined here.
    const std::wstring shown =
        (view.style & SS_NOPREFIX) ? view.text : user::MenuTextShown(view.text);
    const auto lines =
        WrapText(fonts_, shown, rect.right - rect.left, look.pixels, FontWeight::Regular);
    // The low two bits give the alignment: 0 left, 1 centred, 2 right. Each wrapped line is placed
    // by its own width.
    const DWORD align = view.style & 0x3;
    // The text starts at the top edge and is not centred vertically. Lines below the bottom edge
    // are cut by the `text` painter.
    int baseline = rect.top + look.metrics.ascent;
    for (const std::wstring& line : lines) {
        const int width = fonts_.Width(line, look.pixels, FontWeight::Regular);
        int x = rect.left;
        if (align == SS_CENTER) {
            x += (rect.right - rect.left - width) / 2;
        } else if (align == 2) { // right-aligned
            x = rect.right - width;
        }
        fonts_.Draw(text, x, baseline, line, look.pixels, FontWeight::Regular, look.colour);
        baseline += look.metrics.height;
    }
}

void OsdRenderer::DrawEdit(Painter& painter, const WindowView& view) {
    const TextLook look = LookOf(view);
    const RECT& rect = view.rect;
    const bool border = (view.style & WS_BORDER) != 0;
    if (border) {
        painter.Frame(rect, palette::kShadow);
    }
    const RECT inside = Inset(rect, border ? 1 : 0);
    painter.Fill(inside, view.enabled ? palette::kWhite : palette::kFace);
    const RECT textBox = MakeRect(inside.left + 3, inside.top, inside.right - 3, inside.bottom);
    // The pixel added to this width below leaves room for the caret. With a text box of 100 and a
    // text of 130, the text moves 31 to the left and ends at 99, so the caret falls in the last
    // column.
    const int width = fonts_.Width(view.text, look.pixels, FontWeight::Regular);
    // Scrolled so that the end of the text, where typing goes on, is in view.
    const int x = textBox.left - std::max(0, width + 1 - (textBox.right - textBox.left));
    // Clips to the inside of the border and not to `textBox`, so scrolled text runs through the
    // 3-pixel margin up to the border.
    Painter text = painter.Within(inside);
    const int baseline = Baseline(textBox, look.metrics);
    fonts_.Draw(text, x, baseline, view.text, look.pixels, FontWeight::Regular, look.colour);
    if (view.focused) {
        // The caret is drawn after the last character; the view's text is the only thing that
        // places it.
        text.VerticalLine(x + width, baseline - look.metrics.ascent,
                          baseline + look.metrics.descent, palette::kBlack);
    }
}

void OsdRenderer::DrawListBox(Painter& painter, const WindowView& view) {
    const TextLook look = LookOf(view);
    const RECT& rect = view.rect;
    const int count = static_cast<int>(view.entries.size());
    // The layout may correct the scroll position, for example when entries were removed, so the
    // rows below start from parts.top and not from view.scroll.position.
    const auto parts = ListBoxLayout(rect, view.style, count, view.scroll.position);
    if (view.style & WS_BORDER) {
        painter.Frame(rect, palette::kBlack);
    }
    painter.Fill(parts.inside, palette::kWhite);
    // Limited to the entries' column, so long entries do not run under the scroll bar.
    Painter rows = painter.Within(parts.rows);
    for (int row = 0; row < parts.visibleRows; ++row) {
        const int index = parts.top + row;
        // A list with fewer entries than rows leaves the rest of the box white.
        if (index >= count) {
            break;
        }
        const int top = parts.rows.top + row * kListBoxItemHeight;
        const RECT line =
            MakeRect(parts.rows.left, top, parts.rows.right, top + kListBoxItemHeight);
        const bool selected = index == view.selection;
        if (selected) {
            rows.Fill(line, palette::kCaption);
        }
        // Entries are drawn as they are: an '&' in them is shown, not treated as a mark.
        fonts_.Draw(rows, line.left + 3, Baseline(line, look.metrics),
                    view.entries[static_cast<std::size_t>(index)], look.pixels, FontWeight::Regular,
                    selected ? palette::kWhite : look.colour);
        if (selected && view.focused) {
            rows.DottedFrame(line, palette::kWhite);
        }
    }
    if (parts.scrollBar) {
        // No thumb is passed in, so the thumb of a list stands where the list's scroll position
        // puts it.
        DrawScrollBar(painter, *parts.scrollBar, view.enabled, std::nullopt, view.pushed);
    }
}

void OsdRenderer::DrawScrollBarControl(Painter& painter, const WindowView& view) {
    const bool vertical = (view.style & SBS_VERT) != 0;
    // No page is given, so the thumb is as long as an arrow, if the trough has room for that.
    const auto parts = ScrollBarLayout(view.rect, vertical, view.scroll);
    // A dragged thumb follows the pointer; the program moves the bar when the drag ends.
    std::optional<RECT> thumb;
    if (view.trackPosition) {
        // The layout is run again on a copy that holds the dragged position, and only its thumb is
        // used. The position is clamped to the range on the way, so the thumb cannot leave the
        // trough.
        ScrollState dragged = view.scroll;
        dragged.position = *view.trackPosition;
        thumb = ScrollBarLayout(view.rect, vertical, dragged).thumb;
    }
    DrawScrollBar(painter, parts, view.enabled, thumb, view.pushed);
}

void OsdRenderer::DrawMenus(Painter& painter, const Scene& scene) {
    // Beyond an open menu, the command bar itself must be visible, since the panels hang from its
    // titles.
    if (!scene.bar || !scene.bar->items || scene.bar->tracking.open.empty() ||
        !scene.bar->bar.shown) {
        return;
    }
    // Behind a dialog the menu's window is disabled and no menu can be open on the screen.
    for (const WindowView& view : scene.windows) {
        if (view.window == scene.bar->bar.parent && !view.enabled) {
            return;
        }
    }
    const auto& menu = *scene.bar->items;
    const auto& tracking = scene.bar->tracking;
    const auto bar = MenuBarLayout(fonts_, scene.bar->bar.rect, menu, scene.bar->closeBox);
    // Uses the same layout calls as MenuBounds, so the area that Changes reports covers the panels
    // drawn here.
    const auto panels = MenuPanelsLayout(fonts_, bar, menu, tracking);
    const int pixels = FontPixels(kSystemFontPoints);
    const auto metrics = fonts_.MetricsOf(pixels, FontWeight::Regular);
    const std::vector<MenuItem>* items = &menu.items;
    for (std::size_t depth = 0; depth < panels.size(); ++depth) {
        // Steps down before drawing, because the panel at depth 0 shows the entries of the opened
        // title, not the titles. The layout makes a panel only for a valid index to a sub-menu, so
        // the indexing here holds for each panel.
        items = &(*items)[static_cast<std::size_t>(tracking.open[depth])].items;
        const auto& panel = panels[depth];
        painter.Fill(panel.panel, palette::kFace);
        DrawRaised(painter, panel.panel);
        // The highlight: the pointer's item in the innermost menu, the open sub-menu's item
        // in the others.
        const int highlight =
            depth + 1 < tracking.open.size() ? tracking.open[depth + 1] : tracking.highlight;
        // With open levels {1, 3}, the panel at depth 0 highlights item 3, the parent of the next
        // panel, and the panel at depth 1 highlights the tracked item.
        for (std::size_t i = 0; i < items->size() && i < panel.items.size(); ++i) {
            const MenuItem& item = (*items)[i];
            const RECT& line = panel.items[i];
            const bool lit = static_cast<int>(i) == highlight;
            // Greyed wins over highlighted, so a disabled entry keeps its grey text on the
            // highlight colour.
            const Pixel colour = (item.flags & kMenuGrayed) ? palette::kGreyText
                                 : lit                      ? palette::kWhite
                                                            : palette::kBlack;
            if (lit) {
                // Filled before the mark, the text and the arrow, which would otherwise be
                // covered.
                painter.Fill(line, palette::kCaption);
            }
            if (item.flags & kMenuChecked) {
                // Centres the 9-pixel mark in the row and lifts it by one: (22 - 9) / 2 - 1 = 5.
                // Being 7 from the left, it ends at 16, within the 22 pixels kept free before the
                // text.
                DrawCheckMark(painter, line.left + 7, line.top + (kMenuItemHeight - 9) / 2 - 1,
                              colour);
            }
            DrawMarkedText(painter, fonts_, line.left + kMenuCheckColumn, Baseline(line, metrics),
                           item.text, pixels, colour);
            if (item.flags & kMenuPopup) {
                // The arrow uses the column that the panel's layout added at the right for
                // sub-menus, so it cannot overlap the widest text.
                DrawArrow(
                    painter,
                    MakeRect(line.right - kMenuArrowColumn, line.top, line.right, line.bottom),
                    Towards::Right, colour);
            }
        }
    }
}

} // namespace host
