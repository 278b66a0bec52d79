#pragma once

#include <cstdint>

#include "platform/ui/ui.h"
#include "setup/items/dlg_item.h"
#include "setup/toolkit/types.h"

// What the item kinds share when they build and drive their controls.
namespace gsf2::items {

// Takes the context's next control id.
int nextId(DLG_CREATE_CONTEXT& context);
// A size in dialog units, in pixels (right is the width, bottom the height).
wcc::RECT units(int width, int height);
// An edit's style words: read-only edits take no tab stop.
std::uint32_t editStyle(bool readOnly);
// An up-down right of the edit, attached to it.
wcc::WindowHandle createUpDown(wcc::WindowHandle parent, wcc::WindowHandle edit, int id);
// Moves the edit to x keeping its top, and its up-down after it.
void moveEdit(wcc::WindowHandle edit, wcc::WindowHandle upDown, int x, int width, int height);
bool isEditChange(const platform::ui::Event& event, wcc::WindowHandle edit);
bool isDelta(const platform::ui::Event& event, wcc::WindowHandle upDown);
bool isCommandFrom(const platform::ui::Event& event, wcc::WindowHandle control);

}  // namespace gsf2::items
