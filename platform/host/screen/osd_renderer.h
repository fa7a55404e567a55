// The window system's drawing: what the windows show, drawn into the 800 x 480 OSD frame buffer
// as the phone's window system draws them - the main window's black background, the command
// bar with its menu titles and close box, the drop-down menus, dialogs with caption, close box
// and OK box, every standard control and the message box.
//
// Only what changed is redrawn. Each update takes the screen's views of every window and of the
// command bar's menu (platform/host/user/screen_views.h) and compares them with the last ones; the
// rectangles of what differs (where a window was and where it is now) make the part of the
// screen that is drawn again, from the bottom window up, clipped to that part. Comparing views
// costs a few microseconds for the program's windows, and needs no bookkeeping in the window
// system, so no change can be missed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/resources/icon_group.h"
#include "platform/host/screen/canvas.h"
#include "platform/host/screen/font.h"
#include "platform/host/user/screen_views.h"

namespace host {

class OsdRenderer {
public:
    explicit OsdRenderer(const Fonts& fonts);
    ~OsdRenderer();

    // Brings the OSD in line with the windows; returns the part of the screen that was drawn
    // again (empty when nothing changed).
    RECT Update();
    const Canvas& Osd() const { return canvas_; }
    const Fonts& FontSet() const { return fonts_; }

private:
    struct Scene {
        std::vector<user::WindowView> windows; // creation order
        std::optional<user::CommandBarView> bar;
    };

    static Scene Capture();
    RECT Changes(const Scene& before, const Scene& now) const;
    RECT MenuBounds(const Scene& scene) const;
    void Draw(const Scene& scene, const RECT& area);
    // A window's text: its font's size and metrics, and its colour (grey when disabled).
    struct TextLook {
        int pixels = 0;
        Fonts::Metrics metrics;
        Pixel colour = 0;
    };
    TextLook LookOf(const user::WindowView& view) const;
    // One drawing of each kind of window.
    void DrawWindow(Painter& painter, const Scene& scene, const user::WindowView& view);
    void DrawFramedWindow(Painter& painter, const user::WindowView& view);
    void DrawCommandBar(Painter& painter, const Scene& scene, const user::WindowView& view);
    void DrawButton(Painter& painter, const user::WindowView& view);
    void DrawCheckButton(Painter& painter, const user::WindowView& view, bool pressed);
    void DrawPushButton(Painter& painter, const user::WindowView& view, bool pressed);
    void DrawStatic(Painter& painter, const user::WindowView& view);
    void DrawEdit(Painter& painter, const user::WindowView& view);
    void DrawListBox(Painter& painter, const user::WindowView& view);
    void DrawScrollBarControl(Painter& painter, const user::WindowView& view);
    void DrawMenus(Painter& painter, const Scene& scene);
    const IconImage* Icon(std::uint16_t id);

    const Fonts& fonts_;
    Canvas canvas_;
    std::optional<Scene> shown_;
    std::map<std::uint16_t, std::optional<IconImage>> icons_;
};

} // namespace host
