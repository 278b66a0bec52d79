#pragma once

#include <cstdint>

#include "platform/ui/ui.h"
#include "setup/toolkit/types.h"

// Reading and writing control texts and numbers; moving, showing, enabling
// and centring windows. An item is a dialog's control found by its id.
namespace wcc {

inline constexpr int kTextCapacity = 4096;
inline constexpr int kNumberTextLength = 28;

[[gnu::format(printf, 2, 3)]] bool SetWindowTextF(WindowHandle window, const char* format, ...);
[[gnu::format(printf, 3, 4)]] bool SetDlgItemTextF(WindowHandle dialog, int id, const char* format, ...);
// The shortest text that reads back to the same float.
bool SetWindowFloat(WindowHandle window, float value);
bool SetDlgItemFloat(WindowHandle dialog, int id, float value);
// Reads at most 28 characters in the C locale; 0 when nothing reads.
float GetWindowFloat(WindowHandle window);
float GetDlgItemFloat(WindowHandle dialog, int id);
int GetWindowInteger(WindowHandle window);
int GetDlgItemInteger(WindowHandle dialog, int id);
bool SetWindowInteger(WindowHandle window, int value);
bool SetDlgItemInteger(WindowHandle dialog, int id, unsigned value);
// Parses a number text as the readers above do.
float ParseFloatText(const char* text);
int ParseIntegerText(const char* text);

bool GetWindowOrigin(WindowHandle window, POINT* point);
bool GetDlgItemOrigin(WindowHandle dialog, int id, POINT* point);
bool GetWndRect(WindowHandle window, RECT* rect);
bool GetDlgItemWndRect(WindowHandle dialog, int id, RECT* rect);
bool MoveWnd(WindowHandle window, const RECT& rect, bool repaint);
bool MoveDlgItem(WindowHandle dialog, int id, const RECT& rect, bool repaint);
bool MoveInDialogUnits(WindowHandle dialog, WindowHandle window, int x, int y, int cx, int cy, bool repaint);
bool MoveDlgItemInDialogUnits(WindowHandle dialog, int id, int x, int y, int cx, int cy, bool repaint);
bool EnableWnd(WindowHandle window, bool enable);
bool EnableDlgItem(WindowHandle dialog, int id, bool enable);
bool DisableWnd(WindowHandle window);
bool DisableDlgItem(WindowHandle dialog, int id);
bool ShowWnd(WindowHandle window, bool show);
bool ShowDlgItem(WindowHandle dialog, int id, bool show);
bool HideWnd(WindowHandle window);
bool HideDlgItem(WindowHandle dialog, int id);
bool GetContextMenuPoint(WindowHandle window, std::int32_t packedPosition, POINT* point);
bool CenterWindow(WindowHandle window, WindowHandle other);
void BeginWait(WindowHandle window);
void EndWait(WindowHandle window);
void SendToDescendants(WindowHandle window, platform::ui::Event& event);
void ShowDescendants(WindowHandle window, bool show);
void EnableDescendants(WindowHandle window, bool enable);

}  // namespace wcc
