// The window system's brushes, as far as the windows use them: stock and solid brushes, the
// dialog colour, and the colour each window's background was last erased with.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/user.h"

namespace host {

// Forgets every brush made.
void ResetGdiObjects();
// Fills the background on WM_ERASEBKGND with `brush` and keeps its colour for the renderer.
void RecordBackground(HWND window, HBRUSH brush);
// The colour of a brush handle (stock or made), empty for anything else.
std::optional<COLORREF> BrushColour(HBRUSH brush);
// The solid brushes made and not yet deleted (stock ones are not counted).
std::size_t LiveBrushCount();
// The brush of the dialog colour that DefWindowProc answers WM_CTLCOLOR* with.
HBRUSH SystemDialogBrush();

} // namespace host
