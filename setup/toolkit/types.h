/*
 * Defines the records and constants with which callers describe windows in Win32 terms, and
 * converts between packed colour words and the UI layer's colours. Window styles sit in the upper
 * half of a style word and a control's own styles in the lower half, so the two can be joined with
 * OR. Where a type mask is defined, the low bits hold a number and not flags.
 */
#pragma once

#include <cstdint>

#include "platform/ui/ui.h"

// The toolkit's handles, records and the style words its callers write. The
// numbers are the ones the setup dialogs and tool windows were written against;
// the layer below only sees what they mean.
namespace wcc {

using WindowHandle = platform::ui::Widget;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

// Width is right minus left, so right and bottom name the first column and row outside the
// rectangle.
struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const RECT&) const = default;
};

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const POINT&) const = default;
};

// A position in a template: width and height, not right and bottom.
struct POSITION {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
// Two bits, so a test for a caption has to compare both: (style & WS_CAPTION) == WS_CAPTION.
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
// Extended styles belong in a word of their own. WS_EX_CONTROLPARENT has the same value as
// WS_TABSTOP, so mixing the two words would turn one into the other.
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_CONTROLPARENT = 0x00010000;

// Dialog styles use the same low bits as control styles: DS_CENTER equals ES_READONLY. A bit can
// only be read once the kind of window is known.
inline constexpr std::uint32_t DS_SETFONT = 0x40;
inline constexpr std::uint32_t DS_MODALFRAME = 0x80;
inline constexpr std::uint32_t DS_CENTER = 0x800;

// Button types are numbers, so mask and compare instead of testing bits. BS_AUTOCHECKBOX is 3,
// which contains the bits of both 1 and 2: 0x50010003 & BS_TYPEMASK gives 3.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr std::uint32_t BS_CHECKBOX = 0x2;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr std::uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr std::uint32_t BS_3STATE = 0x5;
inline constexpr std::uint32_t BS_AUTO3STATE = 0x6;
inline constexpr std::uint32_t BS_GROUPBOX = 0x7;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x9;
inline constexpr std::uint32_t BS_TYPEMASK = 0xF;

inline constexpr std::uint32_t SS_ICON = 0x3;
inline constexpr std::uint32_t SS_TYPEMASK = 0x1F;
inline constexpr std::uint32_t ES_MULTILINE = 0x4;
inline constexpr std::uint32_t ES_PASSWORD = 0x20;
inline constexpr std::uint32_t ES_READONLY = 0x800;
// Equal to its mask, so a nonzero result after masking isn't enough; both bits must be set.
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x3;
inline constexpr std::uint32_t CBS_TYPEMASK = 0x3;
inline constexpr std::uint32_t LVS_REPORT = 0x1;
inline constexpr std::uint32_t LVS_TYPEMASK = 0x3;
inline constexpr std::uint32_t TBS_VERT = 0x2;

// Command identifiers of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Scroll requests: the layer's numbering is the callers'.
inline constexpr int SB_LINEUP = platform::ui::kLineUp;
inline constexpr int SB_LINEDOWN = platform::ui::kLineDown;
inline constexpr int SB_PAGEUP = platform::ui::kPageUp;
inline constexpr int SB_PAGEDOWN = platform::ui::kPageDown;
inline constexpr int SB_THUMBPOSITION = platform::ui::kThumbPosition;
inline constexpr int SB_THUMBTRACK = platform::ui::kThumbTrack;

// The class names of the controls a template or a creation function names.
inline constexpr const char kButtonClass[] = "BUTTON";
inline constexpr const char kStaticClass[] = "STATIC";
inline constexpr const char kEditClass[] = "EDIT";
inline constexpr const char kListBoxClass[] = "LISTBOX";
inline constexpr const char kComboBoxClass[] = "COMBOBOX";
inline constexpr const char kListViewClass[] = "SysListView32";
inline constexpr const char kTrackBarClass[] = "msctls_trackbar32";
inline constexpr const char kUpDownClass[] = "msctls_updown32";
inline constexpr const char kToolBarClass[] = "ToolbarWindow32";

// Red goes into the lowest byte, the reverse of the usual web notation: rgb(0x12, 0x34, 0x56) is
// 0x00563412. Each byte is widened before its shift, and the top byte stays 0.
inline COLORREF rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// Ignores the top byte, so a word with anything there doesn't come back unchanged through
// fromColour. For example, 0x00A00000 becomes red 0, green 0, blue 160.
inline platform::ui::Colour toColour(COLORREF c) {
  return platform::ui::Colour{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                              static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}
inline COLORREF fromColour(platform::ui::Colour c) { return rgb(c.r, c.g, c.b); }

}  // namespace wcc
