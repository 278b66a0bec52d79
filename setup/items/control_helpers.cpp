/*
 * Builds, places and recognises the small controls that dialog items are made of. An up-down is
 * laid against the right edge of its edit and bound to it as buddy, both at creation and after a
 * move, so the two act as a pair. The event tests tell an item whether a notification came from
 * one of its own controls.
 */
#include "setup/items/control_helpers.h"

#include "setup/toolkit/controls.h"
#include "setup/toolkit/dialog_units.h"

namespace gsf2::items {

namespace ui = platform::ui;

int nextId(DLG_CREATE_CONTEXT& context) { return context.nextId ? (*context.nextId)++ : 0; }

wcc::RECT units(int width, int height) { return wcc::MapDialogRect(wcc::DialogBase(), wcc::RECT{0, 0, width, height}); }

std::uint32_t editStyle(bool readOnly) { return wcc::WS_VISIBLE | (readOnly ? wcc::ES_READONLY : wcc::WS_TABSTOP); }

wcc::WindowHandle createUpDown(wcc::WindowHandle parent, wcc::WindowHandle edit, int id) {
  ui::Rect e = ui::rect(edit);
  wcc::WindowHandle upDown =
      wcc::CreateUpDown(wcc::WS_VISIBLE, wcc::RECT{e.right, e.top, e.right + 16, e.bottom}, parent, id);
  if (upDown) ui::setBuddy(upDown, edit);
  return upDown;
}

// The width is the edit's alone and the up-down adds 16 pixels: x 100 and width 60 give 100 to 160
// and 160 to 176.
void moveEdit(wcc::WindowHandle edit, wcc::WindowHandle upDown, int x, int width, int height) {
  if (!ui::exists(edit)) return;
  ui::Rect r = ui::rect(edit);
  ui::move(edit, ui::Rect{x, r.top, x + width, r.top + height}, true);
  if (ui::exists(upDown)) {
    ui::move(upDown, ui::Rect{x + width, r.top, x + width + 16, r.top + height}, true);
    ui::setBuddy(upDown, edit);
  }
}

// A zero handle never matches, so an event without a source is not taken for an edit that was
// never created.
bool isEditChange(const ui::Event& event, wcc::WindowHandle edit) {
  return event.type == ui::EventType::Command && event.code == ui::Code::EditChange && edit && event.source == edit;
}

bool isDelta(const ui::Event& event, wcc::WindowHandle upDown) {
  return event.type == ui::EventType::Notify && event.code == ui::Code::DeltaPos && upDown && event.source == upDown;
}

bool isCommandFrom(const ui::Event& event, wcc::WindowHandle control) {
  return event.type == ui::EventType::Command && control && event.source == control;
}

}  // namespace gsf2::items
