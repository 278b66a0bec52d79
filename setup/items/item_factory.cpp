/*
 * Turns an item keyword into a new dialog item. The keyword's kind code is its index in kMakers, a
 * table of make<T> functions, so the table must keep the order of DLG_ITEM_KIND, with an entry for
 * each code.
 */
#include "setup/items/item_factory.h"

#include <new>

#include "core/cstl/strings.h"
#include "setup/items/choice_items.h"
#include "setup/items/edit_items.h"
#include "setup/items/spline_item.h"
#include "setup/items/static_items.h"

namespace gsf2::items {

namespace {

// Gives every item class the one function signature the table needs. The item comes from new, so
// the receiver has to delete it.
template <class T>
DLG_ITEM* make(DIALOG_SECTION* dialog, const char* name, int index, int count) {
  return new (std::nothrow) T(dialog, name, index, count);
}

using Maker = DLG_ITEM* (*)(DIALOG_SECTION*, const char*, int, int);

// In kind order; "RadioButton" is known only to be refused.
constexpr Maker kMakers[] = {
    make<DLG_ITEM_TEMPLATE>,         make<DLG_ITEM_DIVIDER>,     make<DLG_ITEM_STATIC_EX>,
    nullptr,                         make<DLG_ITEM_BUTTON>,      make<DLG_ITEM_CHECK_BOX>,
    make<DLG_ITEM_EDIT_TEXT>,        make<DLG_ITEM_EDIT_INT>,    make<DLG_ITEM_EDIT_FLOAT>,
    make<DLG_ITEM_EDIT_FLOAT2>,      make<DLG_ITEM_EDIT_FLOAT3>, make<DLG_ITEM_EDIT_FLOAT4>,
    make<DLG_ITEM_EDIT_FILE_BROWSE>, make<DLG_ITEM_EDIT_PATH_BROWSE>, make<DLG_ITEM_EDIT_COLOR>,
    make<DLG_ITEM_COMBO_TEXT>,       make<DLG_ITEM_COMBO_LIST>,  make<DLG_ITEM_SLIDER>,
    make<DLG_ITEM_SPLINE>,           make<DLG_ITEM_WND_PICKER>,  make<DLG_ITEM_PROGRESS>,
    make<DLG_ITEM_PICTURE>};

}  // namespace

DLG_ITEM* CreateItem(const char* keyword, DIALOG_SECTION* dialog, const char* name, int index, int count) {
  // The null keyword after kind 21 ends the search, within the table's 22 entries. "edittext"
  // matches kind 6, and kMakers[6] makes a DLG_ITEM_EDIT_TEXT.
  for (int kind = 0; DlgItemKeyword(kind); ++kind)
    if (cstl::compareNoCase(keyword, DlgItemKeyword(kind)) == 0)
      return kMakers[kind] ? kMakers[kind](dialog, name, index, count) : nullptr;
  return nullptr;
}

}  // namespace gsf2::items
