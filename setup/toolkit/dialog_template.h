#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/toolkit/dialog_units.h"
#include "setup/toolkit/types.h"

// A dialog described as data: the dialog's style, title and place, and one
// record per control. Positions are in dialog units; styles are the callers'
// style words, which the toolkit turns into the layer's widgets when it shows
// the dialog.
namespace wcc {

struct DIALOG_ITEM {
  std::string className;
  std::uint32_t style = 0;  // WS_CHILD always included
  std::uint32_t extendedStyle = 0;
  POSITION position;
  int id = 0;
  std::string text;
};

struct DIALOG_TEMPLATE {
  std::uint32_t style = 0;
  std::uint32_t extendedStyle = 0;
  POSITION position;
  std::string title;
  bool hasFont = false;  // DS_SETFONT: the dialog font, 8 points
  std::vector<DIALOG_ITEM> items;
};

// Makes the dialog's window and its controls; null when the layer cannot.
// The dialog gets the sink; the controls are shown, enabled and checked as
// their style words say.
WindowHandle InstantiateTemplate(const DIALOG_TEMPLATE& t, WindowHandle parent, platform::ui::Sink* sink);
// Makes one control of a template in the dialog, at a pixel rectangle.
WindowHandle CreateTemplateItem(WindowHandle dialog, const DIALOG_ITEM& item, const RECT& pixels);

// The dialog templates that tools look up by number, kept by the toolkit
// (there are no executable resources here).
bool RegisterDialogResource(int id, const DIALOG_TEMPLATE& t);
const DIALOG_TEMPLATE* FindDialogResource(int id);
void UnregisterDialogResource(int id);

}  // namespace wcc
