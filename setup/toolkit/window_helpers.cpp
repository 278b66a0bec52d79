/*
 * Small helpers over the platform's windows: setting and reading text and numbers, moving,
 * showing, enabling, centring, and walking through descendants. Most functions for a dialog item
 * find the child by its id and leave the work to the function for a plain window. The setters and
 * movers answer false when their window is missing. Numbers are converted with the charconv
 * functions, so the locale has no influence on them.
 */
#include "setup/toolkit/window_helpers.h"

#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/dialog_units.h"

namespace wcc {
namespace ui = platform::ui;
namespace {

// The text is cut to kTextCapacity - 1 characters, since vsnprintf keeps room for the terminator.
// The caller starts and ends the argument list.
bool setTextV(WindowHandle w, const char* format, va_list args) {
  if (!ui::exists(w) || !format) return false;
  char buffer[kTextCapacity];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  ui::setText(w, buffer);
  return true;
}

// Only the start of the text is read, so digits beyond kNumberTextLength do not count.
std::string numberText(WindowHandle w) { return ui::text(w).substr(0, kNumberTextLength); }

// Needed because from_chars, unlike strtod, does not skip leading white space.
const char* skipSpace(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  return p;
}

RECT toRect(const ui::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

bool SetWindowTextF(WindowHandle window, const char* format, ...) {
  // A null window stands for the application's main window.
  if (!window) window = AppMainWindow();
  va_list args;
  va_start(args, format);
  bool ok = setTextV(window, format, args);
  va_end(args);
  return ok;
}

bool SetDlgItemTextF(WindowHandle dialog, int id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = setTextV(ui::findChild(dialog, id), format, args);
  va_end(args);
  return ok;
}

bool SetWindowFloat(WindowHandle window, float value) {
  if (!ui::exists(window)) return false;
  char buffer[64];
  // Writes the shortest text that reads back as the same float, so 0.1f shows as 0.1. It adds no
  // terminator, which is why the string is built up to end.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return false;
  ui::setText(window, std::string(buffer, end));
  return true;
}

bool SetDlgItemFloat(WindowHandle dialog, int id, float value) { return SetWindowFloat(ui::findChild(dialog, id), value); }

// Reads the number at the start and ignores what follows: " +1.5 mm" gives 1.5. Null, or text
// without a number, gives 0. The plus sign is stepped over by hand because from_chars rejects it.
float ParseFloatText(const char* text) {
  if (!text) return 0.0f;
  const char* p = skipSpace(text);
  if (*p == '+') ++p;
  float value = 0.0f;
  auto [end, ec] = std::from_chars(p, p + std::strlen(p), value);
  // On this error from_chars leaves value untouched, so the text is read again as a double. 1e-50
  // fits there and becomes 0 as a float.
  if (ec == std::errc::result_out_of_range) {
    // As a C reader: the largest magnitude with the sign, or 0 for too small.
    double wide = 0.0;
    std::from_chars(p, p + std::strlen(p), wide);
    return static_cast<float>(wide);
  }
  return ec == std::errc() ? value : 0.0f;
}

// Reads decimal digits and stops at the first other character, so "12abc" gives 12. Numbers too
// large for an int are held at its limits: 3000000000 fits a long long and is cut to INT_MAX
// below.
int ParseIntegerText(const char* text) {
  if (!text) return 0;
  const char* p = skipSpace(text);
  if (*p == '+') ++p;
  long long value = 0;
  auto [end, ec] = std::from_chars(p, p + std::strlen(p), value);
  // Too large even for a long long, so no value is available and the sign alone picks the limit.
  if (ec == std::errc::result_out_of_range) return *p == '-' ? INT_MIN : INT_MAX;
  if (ec != std::errc()) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float GetWindowFloat(WindowHandle window) { return ParseFloatText(numberText(window).c_str()); }
float GetDlgItemFloat(WindowHandle dialog, int id) { return GetWindowFloat(ui::findChild(dialog, id)); }
int GetWindowInteger(WindowHandle window) { return ParseIntegerText(numberText(window).c_str()); }
int GetDlgItemInteger(WindowHandle dialog, int id) { return GetWindowInteger(ui::findChild(dialog, id)); }

bool SetWindowInteger(WindowHandle window, int value) {
  if (!ui::exists(window)) return false;
  ui::setText(window, std::to_string(value));
  return true;
}

// Takes an unsigned value, unlike SetWindowInteger, so numbers above INT_MAX are shown in full.
bool SetDlgItemInteger(WindowHandle dialog, int id, unsigned value) {
  WindowHandle w = ui::findChild(dialog, id);
  if (!w) return false;
  ui::setText(w, std::to_string(value));
  return true;
}

// The point is zeroed before the window is checked, so after a failure it holds 0, 0. GetWndRect
// leaves its rectangle untouched instead.
bool GetWindowOrigin(WindowHandle window, POINT* point) {
  if (!point) return false;
  *point = POINT{};
  if (!ui::exists(window)) return false;
  ui::Rect r = ui::screenRect(window);
  *point = POINT{r.left, r.top};
  return true;
}

bool GetDlgItemOrigin(WindowHandle dialog, int id, POINT* point) { return GetWindowOrigin(ui::findChild(dialog, id), point); }

bool GetWndRect(WindowHandle window, RECT* rect) {
  if (!ui::exists(window) || !rect) return false;
  *rect = toRect(ui::screenRect(window));
  return true;
}

bool GetDlgItemWndRect(WindowHandle dialog, int id, RECT* rect) { return GetWndRect(ui::findChild(dialog, id), rect); }

bool MoveWnd(WindowHandle window, const RECT& r, bool repaint) {
  if (!ui::exists(window)) return false;
  ui::move(window, ui::Rect{r.left, r.top, r.right, r.bottom}, repaint);
  return true;
}

bool MoveDlgItem(WindowHandle dialog, int id, const RECT& r, bool repaint) {
  return MoveWnd(ui::findChild(dialog, id), r, repaint);
}

// Only the size is given in dialog units; x and y are passed on unconverted.
bool MoveInDialogUnits(WindowHandle dialog, WindowHandle window, int x, int y, int cx, int cy, bool repaint) {
  if (!ui::exists(dialog) || !ui::exists(window)) return false;
  DIALOG_BASE base = DialogBase();
  // Without a usable base size the conversion has no meaning, so nothing is moved.
  if (base.width <= 0 || base.height <= 0) return false;
  RECT size = MapDialogRect(base, RECT{0, 0, cx, cy});
  ui::move(window, ui::Rect{x, y, x + size.right, y + size.bottom}, repaint);
  return true;
}

bool MoveDlgItemInDialogUnits(WindowHandle dialog, int id, int x, int y, int cx, int cy, bool repaint) {
  return MoveInDialogUnits(dialog, ui::findChild(dialog, id), x, y, cx, cy, repaint);
}

bool EnableWnd(WindowHandle window, bool enable) {
  if (!ui::exists(window)) return false;
  ui::enable(window, enable);
  return true;
}

bool EnableDlgItem(WindowHandle dialog, int id, bool enable) { return EnableWnd(ui::findChild(dialog, id), enable); }
bool DisableWnd(WindowHandle window) { return EnableWnd(window, false); }
bool DisableDlgItem(WindowHandle dialog, int id) { return EnableDlgItem(dialog, id, false); }

bool ShowWnd(WindowHandle window, bool show) {
  if (!ui::exists(window)) return false;
  ui::show(window, show);
  return true;
}

bool ShowDlgItem(WindowHandle dialog, int id, bool show) { return ShowWnd(ui::findChild(dialog, id), show); }
bool HideWnd(WindowHandle window) { return ShowWnd(window, false); }
bool HideDlgItem(WindowHandle dialog, int id) { return ShowDlgItem(dialog, id, false); }

// Unpacks a position with x in the low word and y in the high word: 0x0014000A is 10, 20. Both are
// signed, as screens left of or above the main one have negative coordinates. The value -1 carries
// no position: without a window the main window's corner is given, otherwise the point is left as
// the caller set it.
bool GetContextMenuPoint(WindowHandle window, std::int32_t packed, POINT* point) {
  if (packed == -1) {
    if (!window && point) {
      ui::Rect r = ui::screenRect(AppMainWindow());
      *point = POINT{r.left, r.top};
    }
    return true;
  }
  if (point) *point = POINT{static_cast<std::int16_t>(packed & 0xFFFF), static_cast<std::int16_t>((packed >> 16) & 0xFFFF)};
  return true;
}

bool CenterWindow(WindowHandle window, WindowHandle other) {
  if (!ui::exists(window)) return false;
  ui::Rect r = ui::rect(window);
  ui::Rect area;
  if (ui::exists(other)) {
    // The other window's rectangle in the coordinates the window moves in.
    area = ui::screenRect(other);
    // A child window moves in its parent's coordinates, so the parent's screen position is taken
    // off.
    if (WindowHandle parent = ui::parentOf(window)) {
      ui::Rect p = ui::screenRect(parent);
      area = ui::Rect{area.left - p.left, area.top - p.top, area.right - p.left, area.bottom - p.top};
    }
  } else {
    ui::Size screen = ui::screenSize();
    area = ui::Rect{0, 0, screen.width, screen.height};
  }
  // An area from 100 to 500 and a window 200 wide give 100 + (400 - 200) / 2 = 200. A window
  // larger than the area sticks out on both sides.
  int x = area.left + (area.width() - r.width()) / 2;
  int y = area.top + (area.height() - r.height()) / 2;
  ui::move(window, ui::Rect{x, y, x + r.width(), y + r.height()}, false);
  return true;
}

// Stops the window from redrawing until EndWait, which has to be called with the same window.
void BeginWait(WindowHandle window) {
  AppBeginWaitCursor();
  if (window) ui::setRedraw(window, false);
}

void EndWait(WindowHandle window) {
  AppEndWaitCursor();
  if (window) {
    ui::setRedraw(window, true);
    // Changes made while redrawing was off have not been painted, so the window is painted anew.
    ui::invalidate(window);
  }
}

// Goes depth first, each child before its own children; the starting window does not get the
// event. Each receiver has its own copy, so a result or change made by one does not reach the
// next.
void SendToDescendants(WindowHandle window, ui::Event& event) {
  for (WindowHandle c : ui::children(window)) {
    ui::Event copy = event;
    ui::send(c, copy);
    SendToDescendants(c, event);
  }
}

void ShowDescendants(WindowHandle window, bool show) {
  for (WindowHandle c : ui::children(window)) {
    ui::show(c, show);
    ShowDescendants(c, show);
  }
}

void EnableDescendants(WindowHandle window, bool enable) {
  for (WindowHandle c : ui::children(window)) {
    char name[32];
    cstl::copyStringBounded(name, ui::className(c), sizeof name);
    // Static controls and those with id -1, the customary id for labels, keep their state. Their
    // children are still visited.
    if (cstl::compareNoCase(name, kStaticClass) != 0 && ui::idOf(c) != -1) ui::enable(c, enable);
    EnableDescendants(c, enable);
  }
}

}  // namespace wcc
