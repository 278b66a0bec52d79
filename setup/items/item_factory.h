#pragma once

namespace gsf2 {
class DIALOG_SECTION;
class DLG_ITEM;
}  // namespace gsf2

namespace gsf2::items {

// The item of the kind the keyword names (letter case aside); null for an
// unknown keyword, "RadioButton", or no memory.
DLG_ITEM* CreateItem(const char* keyword, DIALOG_SECTION* dialog, const char* name, int index, int count);

}  // namespace gsf2::items
