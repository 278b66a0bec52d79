#pragma once

#include <cstdint>

#include "platform/ui/ui.h"
#include "setup/toolkit/types.h"

// One call each to create a control, fill it and read it back. Every control
// operation also takes a dialog and a control id in place of the control; a
// missing control makes it do nothing and answer its failure value.
namespace wcc {

// Buttons.
WindowHandle CreateButton(std::uint32_t style, const RECT& rect, WindowHandle parent, int id, const char* caption);
WindowHandle CreateCheckBox(std::uint32_t style, const RECT& rect, WindowHandle parent, int id, const char* caption);
bool CheckBoxSetThreeState(WindowHandle w, bool threeState);
bool CheckBoxSetThreeState(WindowHandle dialog, int id, bool threeState);
// True only for a checked box: the indeterminate state reads false.
bool ButtonGetCheck(WindowHandle w);
bool ButtonGetCheck(WindowHandle dialog, int id);
bool ButtonSetCheck(WindowHandle w, bool checked);
bool ButtonSetCheck(WindowHandle dialog, int id, bool checked);

// Track bar and up-down.
WindowHandle CreateTrackBar(std::uint32_t style, const RECT& rect, WindowHandle parent, int id);
bool TrackBarSetRange(WindowHandle w, int min, int max, bool redraw);
bool TrackBarSetRange(WindowHandle dialog, int id, int min, int max, bool redraw);
bool TrackBarSetPos(WindowHandle w, int pos);
bool TrackBarSetPos(WindowHandle dialog, int id, int pos);
int TrackBarGetPos(WindowHandle w);
int TrackBarGetPos(WindowHandle dialog, int id);
WindowHandle CreateUpDown(std::uint32_t style, const RECT& rect, WindowHandle parent, int id);
bool UpDownSetRange(WindowHandle w, int min, int max, WindowHandle buddy);
bool UpDownSetRange(WindowHandle dialog, int id, int min, int max, WindowHandle buddy);

// Edit.
WindowHandle CreateEdit(std::uint32_t style, const RECT& rect, WindowHandle parent, int id, int limit,
                        std::uint32_t extendedStyle);
// Allows n - 1 characters; false for n below 1.
bool EditSetLimit(WindowHandle w, int n);
bool EditSetLimit(WindowHandle dialog, int id, int n);
bool EditLoadFile(WindowHandle w, const char* path);
bool EditLoadFile(WindowHandle dialog, int id, const char* path);
bool EditAppendLine(WindowHandle w, const char* text);
bool EditAppendLine(WindowHandle dialog, int id, const char* text);
// Tells the parent of every key going down (a KeyDown notification with the
// virtual key) and keeps Up and Down from the edit.
bool EditSubclassKeys(WindowHandle w);
bool EditSubclassKeys(WindowHandle dialog, int id);

// Combo box.
inline constexpr int kComboTextCapacity = 1024;
WindowHandle CreateComboBox(std::uint32_t style, const RECT& rect, WindowHandle parent, int id);
[[gnu::format(printf, 2, 3)]] int ComboAddStringF(WindowHandle w, const char* format, ...);
[[gnu::format(printf, 3, 4)]] int ComboAddStringF(WindowHandle dialog, int id, const char* format, ...);
[[gnu::format(printf, 3, 4)]] int ComboAddStringDataF(WindowHandle w, std::intptr_t data, const char* format, ...);
bool ComboDeleteString(WindowHandle w, int index);
bool ComboDeleteString(WindowHandle dialog, int id, int index);
int ComboGetCount(WindowHandle w);
int ComboGetCount(WindowHandle dialog, int id);
int ComboGetCurSel(WindowHandle w);
int ComboGetCurSel(WindowHandle dialog, int id);
bool ComboSetCurSel(WindowHandle w, int index);
bool ComboSetCurSel(WindowHandle dialog, int id, int index);
std::intptr_t ComboGetItemData(WindowHandle w, int index);
std::intptr_t ComboGetItemData(WindowHandle dialog, int id, int index);
bool ComboSetItemData(WindowHandle w, int index, std::intptr_t data);
bool ComboSetItemData(WindowHandle dialog, int id, int index, std::intptr_t data);
std::intptr_t ComboGetCurSelData(WindowHandle w);
std::intptr_t ComboGetCurSelData(WindowHandle dialog, int id);
bool ComboSetCurSelData(WindowHandle w, std::intptr_t data);
bool ComboSetCurSelData(WindowHandle dialog, int id, std::intptr_t data);
bool ComboResetContent(WindowHandle w);
bool ComboResetContent(WindowHandle dialog, int id);
int ComboFindData(WindowHandle w, std::intptr_t data);
int ComboFindData(WindowHandle dialog, int id, std::intptr_t data);
bool ComboSetLimit(WindowHandle w, int n);
bool ComboSetLimit(WindowHandle dialog, int id, int n);
[[gnu::format(printf, 3, 4)]] bool ComboSetStringF(WindowHandle w, int index, const char* format, ...);
[[gnu::format(printf, 4, 5)]] bool ComboSetStringF(WindowHandle dialog, int id, int index, const char* format, ...);
bool ComboSelectData(WindowHandle dialog, int id, std::intptr_t data);

// List view.
WindowHandle CreateListView(std::uint32_t style, const RECT* rect, WindowHandle parent, int id, bool grid);
// A negative width is a percentage of the client width.
int ListViewInsertColumn(WindowHandle w, int column, const char* title, int width, int image);
int ListViewInsertColumn(WindowHandle dialog, int id, int column, const char* title, int width, int image);
int ListViewInsertItem(WindowHandle w, int index, int subItem, const char* text, int image, std::intptr_t data);
int ListViewInsertItem(WindowHandle dialog, int id, int index, int subItem, const char* text, int image,
                       std::intptr_t data);
bool ListViewSetItem(WindowHandle w, int item, int subItem, const char* text, int image, std::intptr_t data);
bool ListViewSetItem(WindowHandle dialog, int id, int item, int subItem, const char* text, int image,
                     std::intptr_t data);
[[gnu::format(printf, 4, 5)]] bool ListViewSetItemTextF(WindowHandle w, int item, int subItem, const char* format, ...);
int ListViewGetSelection(WindowHandle w);
int ListViewGetSelection(WindowHandle dialog, int id);
void ListViewSelectItem(WindowHandle w, int index);
void ListViewSelectItem(WindowHandle dialog, int id, int index);
std::intptr_t ListViewGetFocusedData(WindowHandle w);
std::intptr_t ListViewGetFocusedData(WindowHandle dialog, int id);
std::intptr_t ListViewGetItemData(WindowHandle w, int index);
std::intptr_t ListViewGetItemData(WindowHandle dialog, int id, int index);
bool ListViewSetItemData(WindowHandle w, int index, std::intptr_t data);
bool ListViewSetItemData(WindowHandle dialog, int id, int index, std::intptr_t data);
int ListViewFindData(WindowHandle w, std::intptr_t data);
int ListViewFindData(WindowHandle dialog, int id, std::intptr_t data);
int ListViewFindText(WindowHandle w, const char* text);
int ListViewFindText(WindowHandle dialog, int id, const char* text);
bool ListViewSetColumnImage(WindowHandle w, int column, int image);
bool ListViewSetColumnImage(WindowHandle dialog, int id, int column, int image);
int ListViewGetColumnCount(WindowHandle w);
int ListViewGetColumnCount(WindowHandle dialog, int id);
bool ListViewSetColumnText(WindowHandle w, int column, const char* title);
bool ListViewSetColumnText(WindowHandle dialog, int id, int column, const char* title);
bool ListViewGetSelectionPoint(WindowHandle w, POINT* point);
bool ListViewGetSelectionPoint(WindowHandle dialog, int id, POINT* point);
bool ListViewMoveItem(WindowHandle w, int index, bool up);
bool ListViewMoveItem(WindowHandle dialog, int id, int index, bool up);
// A stable sort of the rows by the column's cells; false for a kind outside 0 to 3.
bool ListViewSortByColumn(WindowHandle w, int column, int kind, bool ascending);
bool ListViewSortByColumn(WindowHandle dialog, int id, int column, int kind, bool ascending);
// Writes the cells, tab-separated, a line per row ended by CR LF, to an open file.
bool ListViewSaveText(WindowHandle w, int fd);
bool ListViewSaveText(WindowHandle dialog, int id, int fd);

// Tool bar: buttons show their command number, since there are no bitmap resources.
WindowHandle CreateToolBar(std::uint32_t style, WindowHandle parent);
int ToolBarAddBitmap(WindowHandle w, int imageCount);
int ToolBarAddBitmap(WindowHandle dialog, int id, int imageCount);
// A label for the buttons; answers its index, the stringIndex of the button that shows it.
int ToolBarAddString(WindowHandle w, const char* text);
int ToolBarAddButton(WindowHandle w, int image, int command, std::uint8_t style, int stringIndex);
int ToolBarAddButton(WindowHandle dialog, int id, int image, int command, std::uint8_t style, int stringIndex);
int ToolBarAddSeparator(WindowHandle w);
int ToolBarAddSeparator(WindowHandle dialog, int id);
bool ToolBarDeleteButton(WindowHandle w, int index);
bool ToolBarDeleteButton(WindowHandle dialog, int id, int index);
bool ToolBarDeleteAll(WindowHandle w);
bool ToolBarDeleteAll(WindowHandle dialog, int id);

// Statics and measurement.
WindowHandle CreateStatic(std::uint32_t style, const RECT& rect, WindowHandle parent, int id);
WindowHandle CreateStaticText(std::uint32_t style, int x, int y, const char* text, WindowHandle parent, int id);
// The same in the given font, sized to the text in it.
WindowHandle CreateStaticTextIn(platform::ui::FontRole font, std::uint32_t style, int x, int y, const char* text,
                                WindowHandle parent, int id);
bool DialogUnitsToPixels(WindowHandle dialog, RECT* out, int width, int height);

}  // namespace wcc
