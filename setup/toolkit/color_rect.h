/*
 * Declares the swatch's window class, its messages, its per-window record and the functions that
 * wrap those messages. Callers register the class, create a swatch, and then address it by its
 * handle or by dialog and control id. The setters for colours return the previous colour, while
 * the getters return success and write through a pointer.
 */
#pragma once

#include <cstdint>

#include "platform/ui/ui.h"
#include "setup/toolkit/types.h"

// The colour swatch: a colour, or a horizontal gradient between two, with a
// centred caption and an optional icon.
namespace wcc {

inline constexpr const char kColorRectClass[] = "VEL_COLORRECT_WINDOWCLASS";

// The values follow one another from 0x0405 to 0x040B, so a new message belongs at the end;
// inserting one would renumber those after it.
enum COLORRECT_MESSAGE : std::uint32_t {
  CRM_SETCOLOR = 0x0400 + 5,
  CRM_SETTEXTCOLOR,
  CRM_SETGRADIENTCOLOR,
  CRM_GETCOLOR,
  CRM_GETTEXTCOLOR,
  CRM_GETGRADIENTCOLOR,
  CRM_SETICON
};

// A new swatch starts white at both gradient ends with a black caption; Create then replaces the
// font with the application's.
struct COLORRECT_DATA {
  COLORREF colour = 0xFFFFFF;
  COLORREF gradient = 0xFFFFFF;
  COLORREF caption = 0;
  platform::ui::FontRole font = platform::ui::FontRole::Ui;
  platform::ui::StockIcon icon = platform::ui::StockIcon::None;
};

// The colour of column x of a gradient over columns left to right inclusive.
COLORREF GradientColumn(COLORREF from, COLORREF to, int left, int right, int x);

bool RegisterColorRectClass();
void UnregisterColorRectClass();
// A null rect means the parent's whole client area.
WindowHandle CreateColorRect(std::uint32_t style, WindowHandle parent, int id, const RECT* rect);

// Resets the gradient's end colour too.
COLORREF ColorRectSetColor(WindowHandle swatch, COLORREF colour);
COLORREF ColorRectSetColor(WindowHandle dialog, int id, COLORREF colour);
COLORREF ColorRectSetGradientColor(WindowHandle swatch, COLORREF colour);
COLORREF ColorRectSetGradientColor(WindowHandle dialog, int id, COLORREF colour);
COLORREF ColorRectSetTextColor(WindowHandle swatch, COLORREF colour);
COLORREF ColorRectSetTextColor(WindowHandle dialog, int id, COLORREF colour);
bool ColorRectSetIcon(WindowHandle swatch, platform::ui::StockIcon icon);
bool ColorRectSetIcon(WindowHandle dialog, int id, platform::ui::StockIcon icon);
bool ColorRectGetColor(WindowHandle swatch, COLORREF* out);
bool ColorRectGetColor(WindowHandle dialog, int id, COLORREF* out);
bool ColorRectGetGradientColor(WindowHandle swatch, COLORREF* out);
bool ColorRectGetGradientColor(WindowHandle dialog, int id, COLORREF* out);
bool ColorRectGetTextColor(WindowHandle swatch, COLORREF* out);
bool ColorRectGetTextColor(WindowHandle dialog, int id, COLORREF* out);

}  // namespace wcc
