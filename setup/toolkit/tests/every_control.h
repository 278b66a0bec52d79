/*
 * Fills a dialog template without creating the dialog: one call sets the frame, then each AddItem
 * call places a control, and the caller runs Create. Tests find the controls by the ids given
 * here, so renumbering an item breaks those lookups.
 */
#pragma once

#include <cstdint>

#include "setup/toolkit/color_rect.h"
#include "setup/toolkit/dialog_handler.h"
#include "setup/toolkit/static_ex.h"

// A dialog with one control of every kind a template can hold.
inline void addEveryControl(wcc::DIALOG_HANDLER& d, std::uint32_t dialogStyle) {
  using namespace wcc;
  d.BeginTemplate(WS_POPUP | WS_CAPTION | DS_SETFONT | dialogStyle, "Every control", POSITION{0, 0, 200, 160}, 0);
  d.AddItem(WS_VISIBLE | BS_DEFPUSHBUTTON, 0, POSITION{140, 140, 50, 14}, IDOK, kButtonClass, "OK");
  d.AddItem(WS_VISIBLE, 0, POSITION{80, 140, 50, 14}, IDCANCEL, kButtonClass, "Cancel");
  d.AddItem(WS_VISIBLE | BS_AUTOCHECKBOX, 0, POSITION{5, 5, 80, 12}, 10, kButtonClass, "Check");
  d.AddItem(WS_VISIBLE | BS_AUTORADIOBUTTON, 0, POSITION{5, 20, 80, 12}, 11, kButtonClass, "Radio");
  d.AddItem(WS_VISIBLE | BS_GROUPBOX, 0, POSITION{100, 5, 90, 40}, 12, kButtonClass, "Group");
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 35, 80, 10}, -1, kStaticClass, "Label");
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 50, 80, 12}, 13, kEditClass, "text");
  // As in Win32 dialog templates, a drop-down's height covers its opened list, so 65 + 60 may run
  // past the track bar at 80.
  d.AddItem(WS_VISIBLE | CBS_DROPDOWNLIST, 0, POSITION{5, 65, 80, 60}, 14, kComboBoxClass, "");
  d.AddItem(WS_VISIBLE, 0, POSITION{100, 50, 90, 40}, 15, kListBoxClass, "");
  d.AddItem(WS_VISIBLE | LVS_REPORT, 0, POSITION{100, 95, 90, 40}, 16, kListViewClass, "");
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 80, 80, 14}, 17, kTrackBarClass, "");
  // Fits the gap between the edit box, which ends at 85, and the list box at 100.
  d.AddItem(WS_VISIBLE, 0, POSITION{90, 50, 8, 14}, 18, kUpDownClass, "");
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 100, 80, 20}, 19, kStaticExClass, "Fold");
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 122, 60, 14}, 20, kColorRectClass, "Swatch");
}
