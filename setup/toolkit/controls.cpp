/*
 * Creates the toolkit's buttons, edits, combo boxes, lists, tool bars and labels as platform::ui
 * controls, and offers calls to fill, query and reorder them. Creation turns style bits into ui
 * flags and goes through make, which refuses a parent that does not exist. The contents live in
 * the controls, so nothing is cached here between calls. The forms taking a dialog and an id look
 * the child up and hand over to the form taking a handle. Lists are reordered by computing a
 * sequence of row numbers here and letting ui apply it.
 */
#include "setup/toolkit/controls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <string>

#include "platform/window/messages.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/dialog_units.h"
#include "setup/toolkit/list_sort.h"

namespace wcc {
namespace ui = platform::ui;
namespace {

// Counts the closing NUL, so 255 characters of a cell are used for inserting and sorting.
inline constexpr int kCellCapacity = 256;
// Saving to a file keeps more of a cell, up to 1023 characters.
inline constexpr int kExportCellCapacity = 1024;

WindowHandle item(WindowHandle dialog, int id) { return ui::findChild(dialog, id); }

// Common path of the Create functions. Only the visible and disabled bits of style are read here;
// bits that matter to one kind of control must arrive already translated in extra.
WindowHandle make(ui::Kind kind, const char* className, std::uint32_t style, const RECT& r, WindowHandle parent,
                  int id, const char* text, std::uint32_t extra = 0) {
  if (!ui::exists(parent)) return 0;
  ui::CreateSpec s;
  s.kind = kind;
  s.className = className;
  s.parent = parent;
  s.rect = ui::Rect{r.left, r.top, r.right, r.bottom};
  s.id = id;
  s.text = text ? text : "";
  s.flags = extra | ((style & WS_VISIBLE) ? ui::kVisible : 0) | ((style & WS_DISABLED) ? ui::kDisabled : 0);
  return ui::create(s);
}

// Formats into at most capacity - 1 characters.
std::string formatV(int capacity, const char* format, va_list args) {
  std::string s(static_cast<std::size_t>(capacity), '\0');
  int n = std::vsnprintf(s.data(), s.size(), format, args);
  // vsnprintf returns the length the full text would have had, or a negative number on error. With
  // capacity 10, a result of 25 is cut to 9, and -1 gives an empty string.
  s.resize(static_cast<std::size_t>(std::clamp(n, 0, capacity - 1)));
  return s;
}

bool isList(WindowHandle w) { return ui::exists(w) && ui::kindOf(w) == ui::Kind::ListView; }

// write may accept only part of the data, so the loop continues from where it stopped. What was
// written before a failure stays in the file.
bool writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Swallows Up and Down in an edit whose keys its parent watches.
class EditKeys : public ui::Sink {
 public:
  bool onEvent(WindowHandle self, ui::Event& e) override {
    if (e.type != ui::EventType::KeyDown) return false;
    ui::Event n;
    n.type = ui::EventType::Notify;
    n.source = self;
    n.id = ui::idOf(self);
    n.code = ui::Code::KeyDown;
    n.key = e.key;
    // The notification carries only the upper half of the key flags: 0x00480001 becomes 0x48.
    n.keyFlags = e.keyFlags >> 16;
    // The parent is told of each key press, including those the edit then handles itself.
    ui::send(ui::parentOf(self), n);
    // True ends the handling, so the arrows do not move the caret; other keys go on to the edit.
    return e.key == platform::window::VK_UP || e.key == platform::window::VK_DOWN;
  }
};

// One object serves any number of edits, since it has no fields and takes the window from the
// event.
EditKeys gEditKeys;

}  // namespace

// The type bits of style decide what is made: an auto check box becomes a different kind of
// control, and a default push button gets an extra flag.
WindowHandle CreateButton(std::uint32_t style, const RECT& r, WindowHandle parent, int id, const char* caption) {
  ui::Kind kind = (style & BS_TYPEMASK) == BS_AUTOCHECKBOX ? ui::Kind::CheckBox : ui::Kind::Button;
  return make(kind, kButtonClass, style, r, parent, id, caption,
              (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? ui::kDefault : 0);
}

// The kind is given outright, so the result is a check box whatever type bits the caller's style
// holds.
WindowHandle CreateCheckBox(std::uint32_t style, const RECT& r, WindowHandle parent, int id, const char* caption) {
  return make(ui::Kind::CheckBox, kButtonClass, style | BS_AUTOCHECKBOX, r, parent, id, caption);
}

bool CheckBoxSetThreeState(WindowHandle w, bool threeState) {
  if (!ui::exists(w)) return false;
  ui::setFlag(w, ui::kThreeState, threeState);
  ui::invalidate(w);
  return true;
}
bool CheckBoxSetThreeState(WindowHandle d, int id, bool t) { return CheckBoxSetThreeState(item(d, id), t); }

// Only the checked state counts as true; the third state of a three-state box reads as false.
bool ButtonGetCheck(WindowHandle w) { return ui::exists(w) && ui::check(w) == ui::kChecked; }
bool ButtonGetCheck(WindowHandle d, int id) { return ButtonGetCheck(item(d, id)); }

// Sets one of two states, so the third state cannot be reached through this call.
bool ButtonSetCheck(WindowHandle w, bool checked) {
  if (!ui::exists(w)) return false;
  ui::setCheck(w, checked ? ui::kChecked : ui::kUnchecked);
  return true;
}
bool ButtonSetCheck(WindowHandle d, int id, bool c) { return ButtonSetCheck(item(d, id), c); }

WindowHandle CreateTrackBar(std::uint32_t style, const RECT& r, WindowHandle parent, int id) {
  return make(ui::Kind::TrackBar, kTrackBarClass, style, r, parent, id, nullptr, (style & TBS_VERT) ? ui::kVertical : 0);
}

bool TrackBarSetRange(WindowHandle w, int min, int max, bool redraw) {
  if (!ui::exists(w)) return false;
  ui::setRange(w, min, max);
  if (redraw) ui::invalidate(w);
  return true;
}
bool TrackBarSetRange(WindowHandle d, int id, int a, int b, bool r) { return TrackBarSetRange(item(d, id), a, b, r); }

bool TrackBarSetPos(WindowHandle w, int pos) {
  if (!ui::exists(w)) return false;
  ui::setPos(w, pos);
  return true;
}
bool TrackBarSetPos(WindowHandle d, int id, int pos) { return TrackBarSetPos(item(d, id), pos); }
// 0 is also a valid position, so it does not prove that the control is missing.
int TrackBarGetPos(WindowHandle w) { return ui::exists(w) ? ui::pos(w) : 0; }
int TrackBarGetPos(WindowHandle d, int id) { return TrackBarGetPos(item(d, id)); }

WindowHandle CreateUpDown(std::uint32_t style, const RECT& r, WindowHandle parent, int id) {
  return make(ui::Kind::UpDown, kUpDownClass, style, r, parent, id, nullptr);
}

// Both ends must lie between -32768 and 32767; beyond that they wrap, 40000 becoming -25536. A
// null buddy leaves the present one in place.
bool UpDownSetRange(WindowHandle w, int min, int max, WindowHandle buddy) {
  if (!ui::exists(w)) return false;
  // 16 bits each, as the range travels in one word.
  ui::setRange(w, static_cast<std::int16_t>(min), static_cast<std::int16_t>(max));
  if (buddy) ui::setBuddy(w, buddy);
  return true;
}
bool UpDownSetRange(WindowHandle d, int id, int a, int b, WindowHandle buddy) {
  return UpDownSetRange(item(d, id), a, b, buddy);
}

// The limit counts the closing NUL, as a buffer size would: 256 allows 255 characters. With 0 or
// less, no limit is set.
WindowHandle CreateEdit(std::uint32_t style, const RECT& r, WindowHandle parent, int id, int limit, std::uint32_t) {
  std::uint32_t f = ((style & ES_MULTILINE) ? ui::kMultiline : 0) | ((style & ES_PASSWORD) ? ui::kPassword : 0) |
                    ((style & ES_READONLY) ? ui::kReadOnly : 0);
  WindowHandle w = make(ui::Kind::Edit, kEditClass, style, r, parent, id, nullptr, f);
  if (w && limit > 0) ui::setTextLimit(w, limit - 1);
  return w;
}

// n is a buffer size too, so 1 allows no text and smaller values are refused.
bool EditSetLimit(WindowHandle w, int n) {
  if (!ui::exists(w) || n < 1) return false;
  ui::setTextLimit(w, n - 1);
  return true;
}
bool EditSetLimit(WindowHandle d, int id, int n) { return EditSetLimit(item(d, id), n); }

// The text is replaced only after the whole file has been read. A file that cannot be opened, is
// empty or is not a regular file returns false and leaves the edit as it was.
bool EditLoadFile(WindowHandle w, const char* path) {
  if (!ui::exists(w) || !path) return false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  std::string text;
  if (ok) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < text.size()) {
      ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      // A read of 0 means the file ended before the size fstat reported, which counts as failure.
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) return false;
  // Passed as a C string, so the text ends at the first NUL byte in the file.
  ui::setText(w, text.c_str());
  return true;
}
bool EditLoadFile(WindowHandle d, int id, const char* path) { return EditLoadFile(item(d, id), path); }

// The line break follows the text, so the next appended line starts on a fresh one.
bool EditAppendLine(WindowHandle w, const char* text) {
  if (!ui::exists(w) || !text) return false;
  ui::appendText(w, std::string(text) + "\r\n");
  return true;
}
bool EditAppendLine(WindowHandle d, int id, const char* text) { return EditAppendLine(item(d, id), text); }

// From here on the parent receives a KeyDown notification for each key pressed in the edit.
bool EditSubclassKeys(WindowHandle w) {
  if (!ui::exists(w)) return false;
  ui::setSink(w, &gEditKeys);
  return true;
}
bool EditSubclassKeys(WindowHandle d, int id) { return EditSubclassKeys(item(d, id)); }

WindowHandle CreateComboBox(std::uint32_t style, const RECT& r, WindowHandle parent, int id) {
  return make(ui::Kind::ComboBox, kComboBoxClass, style, r, parent, id, nullptr,
              (style & CBS_TYPEMASK) == CBS_DROPDOWNLIST ? ui::kDropDownList : 0);
}

// Returns the new entry's index, or -1 for a missing control or null format. Text beyond
// kComboTextCapacity - 1 characters is cut.
int ComboAddStringF(WindowHandle w, const char* format, ...) {
  if (!ui::exists(w) || !format) return -1;
  va_list args;
  va_start(args, format);
  std::string s = formatV(kComboTextCapacity, format, args);
  va_end(args);
  return ui::entryInsert(w, -1, s);
}

int ComboAddStringDataF(WindowHandle w, std::intptr_t data, const char* format, ...) {
  if (!ui::exists(w) || !format) return -1;
  va_list args;
  va_start(args, format);
  std::string s = formatV(kComboTextCapacity, format, args);
  va_end(args);
  // The data goes to the index the insertion returned, not to an assumed last position.
  int index = ui::entryInsert(w, -1, s);
  if (index < 0 || !ui::setEntryData(w, index, data)) return -1;
  return index;
}

bool ComboDeleteString(WindowHandle w, int index) { return ui::entryDelete(w, index); }
int ComboGetCount(WindowHandle w) { return ui::entryCount(w); }
int ComboGetCount(WindowHandle d, int id) { return ComboGetCount(item(d, id)); }
// -1 stands for a missing control; the functions for the selected entry's data treat any negative
// index as no selection.
int ComboGetCurSel(WindowHandle w) { return ui::exists(w) ? ui::selection(w) : -1; }
int ComboGetCurSel(WindowHandle d, int id) { return ComboGetCurSel(item(d, id)); }
bool ComboSetCurSel(WindowHandle w, int index) { return ui::select(w, index); }
bool ComboSetCurSel(WindowHandle d, int id, int index) { return ComboSetCurSel(item(d, id), index); }
std::intptr_t ComboGetItemData(WindowHandle w, int index) { return ui::exists(w) ? ui::entryData(w, index) : 0; }
bool ComboSetItemData(WindowHandle w, int index, std::intptr_t data) { return ui::setEntryData(w, index, data); }

// Returns 0 without a selection, which looks the same as a stored 0. Callers who need the
// difference should ask for the index.
std::intptr_t ComboGetCurSelData(WindowHandle w) {
  int sel = ComboGetCurSel(w);
  return sel < 0 ? 0 : ui::entryData(w, sel);
}
std::intptr_t ComboGetCurSelData(WindowHandle d, int id) { return ComboGetCurSelData(item(d, id)); }

// Changes the data attached to the selected entry, not the selection; ComboSelectData is the one
// that selects.
bool ComboSetCurSelData(WindowHandle w, std::intptr_t data) {
  int sel = ComboGetCurSel(w);
  return sel >= 0 && ui::setEntryData(w, sel, data);
}

bool ComboResetContent(WindowHandle w) {
  if (!ui::exists(w)) return false;
  ui::entriesClear(w);
  return true;
}
bool ComboResetContent(WindowHandle d, int id) { return ComboResetContent(item(d, id)); }

// Searches from the top, so the first of several entries with equal data is found.
int ComboFindData(WindowHandle w, std::intptr_t data) {
  if (!ui::exists(w)) return 0;
  for (int i = 0; i < ui::entryCount(w); ++i)
    if (ui::entryData(w, i) == data) return i;
  return -1;
}

bool ComboSetLimit(WindowHandle w, int n) {
  if (!ui::exists(w) || n < 1) return false;
  ui::setTextLimit(w, n - 1);
  return true;
}

// An entry is renamed by deleting it and inserting the new text in its place, so whatever hangs on
// the entry must be saved first and put back afterwards.
bool ComboSetStringF(WindowHandle w, int index, const char* format, ...) {
  if (!ui::exists(w) || !format || index < 0 || index >= ui::entryCount(w)) return false;
  va_list args;
  va_start(args, format);
  std::string s = formatV(kComboTextCapacity, format, args);
  va_end(args);
  // Both are read before the deletion, after which the entry's data is gone.
  int sel = ui::selection(w);
  std::intptr_t data = ui::entryData(w, index);
  if (!ui::entryDelete(w, index)) return false;
  // The text must land at the same index, or the data and selection restored below would go to
  // another entry.
  if (ui::entryInsert(w, index, s) != index) return false;
  ui::setEntryData(w, index, data);
  // Only the renamed entry's own selection is put back.
  if (sel == index) ui::select(w, index);
  return true;
}

// The handle is tested as well as the index because ComboFindData returns 0, a valid index, for a
// control that does not exist.
bool ComboSelectData(WindowHandle dialog, int id, std::intptr_t data) {
  WindowHandle w = item(dialog, id);
  int index = ComboFindData(w, data);
  return w && index >= 0 && ComboSetCurSel(w, index);
}

// A null parent means the main window, and a null rect the parent's whole client area.
WindowHandle CreateListView(std::uint32_t style, const RECT* rect, WindowHandle parent, int id, bool grid) {
  if (!parent) parent = AppMainWindow();
  if (!ui::exists(parent)) return 0;
  ui::Rect c = ui::clientRect(parent);
  RECT r = rect ? *rect : RECT{c.left, c.top, c.right, c.bottom};
  return make(ui::Kind::ListView, kListViewClass, style, r, parent, id, nullptr, grid ? ui::kGrid : 0);
}

int ListViewInsertColumn(WindowHandle w, int column, const char* title, int width, int image) {
  if (!isList(w)) return -1;
  // A negative width is a percentage of the list's client width: -25 in a list 400 pixels wide
  // gives -25 * 400 / -100 = 100 pixels.
  if (width < 0) width = width * ui::clientRect(w).width() / -100;
  return ui::columnInsert(w, column, title ? title : "", width, image);
}

// Returns the row where the item was really placed, and uses that row, not the requested index,
// for the image and text.
int ListViewInsertItem(WindowHandle w, int index, int subItem, const char* text, int image, std::intptr_t data) {
  if (!isList(w)) return -1;
  int row = ui::rowInsert(w, index, data);
  if (row < 0) return -1;
  ui::setRowImage(w, row, image);
  if (text) ui::setCell(w, row, subItem, std::string(text).substr(0, kCellCapacity - 1));
  return row;
}

// Image and data belong to the row, not the cell, and are overwritten on each call. A caller
// changing one column must pass the row's present values again. Null text leaves the cell alone.
bool ListViewSetItem(WindowHandle w, int row, int subItem, const char* text, int image, std::intptr_t data) {
  if (!isList(w) || row < 0 || row >= ui::rowCount(w)) return false;
  ui::setRowImage(w, row, image);
  ui::setRowData(w, row, data);
  return !text || ui::setCell(w, row, subItem, text);
}

// Changes just the text, leaving image and data as they are; at most 4095 characters are kept.
bool ListViewSetItemTextF(WindowHandle w, int row, int subItem, const char* format, ...) {
  if (!isList(w) || !format) return false;
  va_list args;
  va_start(args, format);
  std::string s = formatV(4096, format, args);
  va_end(args);
  return ui::setCell(w, row, subItem, s);
}

// With several rows selected, the topmost is returned.
int ListViewGetSelection(WindowHandle w) {
  for (int i = 0; i < ui::rowCount(w); ++i)
    if (ui::rowSelected(w, i)) return i;
  return -1;
}
int ListViewGetSelection(WindowHandle d, int id) { return ListViewGetSelection(item(d, id)); }

void ListViewSelectItem(WindowHandle w, int index) { ui::selectRow(w, index); }

// Focus and selection are separate, so this may be another row than ListViewGetSelection finds. 0
// means no focused row or a stored 0.
std::intptr_t ListViewGetFocusedData(WindowHandle w) {
  for (int i = 0; i < ui::rowCount(w); ++i)
    if (ui::rowFocused(w, i)) return ui::rowData(w, i);
  return 0;
}

std::intptr_t ListViewGetItemData(WindowHandle w, int index) { return ui::rowData(w, index); }
bool ListViewSetItemData(WindowHandle w, int index, std::intptr_t data) { return ui::setRowData(w, index, data); }

// Returns the first matching row, or -1; rows move when sorted, so the index holds only until
// then.
int ListViewFindData(WindowHandle w, std::intptr_t data) {
  for (int i = 0; i < ui::rowCount(w); ++i)
    if (ui::rowData(w, i) == data) return i;
  return -1;
}

// Compares the whole text of column 0 exactly, case included.
int ListViewFindText(WindowHandle w, const char* text) {
  if (!text) return -1;
  for (int i = 0; i < ui::rowCount(w); ++i)
    if (ui::cell(w, i, 0) == text) return i;
  return -1;
}

bool ListViewSetColumnImage(WindowHandle w, int column, int image) { return ui::setColumnImage(w, column, image); }
int ListViewGetColumnCount(WindowHandle w) { return ui::columnCount(w); }
bool ListViewSetColumnText(WindowHandle w, int column, const char* title) {
  return title && ui::setColumnTitle(w, column, title);
}

// Gives a screen position at the selected row's lower left corner. For a list at 100,200 and a row
// with left 0 and bottom 36, that is 100,236. Without a usable row it is the list's upper left
// corner, and for a missing control 0,0 with false.
bool ListViewGetSelectionPoint(WindowHandle w, POINT* point) {
  if (!point) return false;
  *point = POINT{};
  if (!ui::exists(w)) return false;
  ui::Rect screen = ui::screenRect(w);
  ui::Rect row;
  int sel = ListViewGetSelection(w);
  if (sel >= 0 && ui::rowRect(w, sel, row)) *point = POINT{screen.left + row.left, screen.top + row.bottom};
  else *point = POINT{screen.left, screen.top};
  return true;
}

// Sorts row numbers, not rows: order starts as 0, 1, 2 and so on, ListViewMoveCompare decides by
// the index and direction, and the finished sequence is applied in one step.
bool ListViewMoveItem(WindowHandle w, int index, bool up) {
  if (!isList(w)) return false;
  std::vector<int> order(static_cast<std::size_t>(ui::rowCount(w)));
  std::iota(order.begin(), order.end(), 0);
  // A stable sort leaves rows that compare equal in their present order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return ListViewMoveCompare(a, b, index, up) < 0; });
  return ui::reorderRows(w, order);
}
bool ListViewMoveItem(WindowHandle d, int id, int index, bool up) { return ListViewMoveItem(item(d, id), index, up); }

// A kind outside the range from kSortTextNoCase to kSortReal is refused before anything is read.
bool ListViewSortByColumn(WindowHandle w, int column, int kind, bool ascending) {
  if (!isList(w) || kind < kSortTextNoCase || kind > kSortReal) return false;
  int rows = ui::rowCount(w);
  std::vector<std::string> cells(static_cast<std::size_t>(rows));
  // The texts are fetched once, as the sort compares each row several times. Only the first 255
  // characters take part.
  for (int i = 0; i < rows; ++i) cells[i] = ui::cell(w, i, column).substr(0, kCellCapacity - 1);
  std::vector<int> order(static_cast<std::size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  // cells stays in the original row order and only order is rearranged, so a and b remain valid
  // indices throughout. Equal cells keep their sequence, which lets a second sort refine an
  // earlier one.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareCells(cells[a].c_str(), cells[b].c_str(), kind, ascending) < 0;
  });
  return ui::reorderRows(w, order);
}
bool ListViewSortByColumn(WindowHandle d, int id, int column, int kind, bool ascending) {
  return ListViewSortByColumn(item(d, id), column, kind, ascending);
}

// Writes the rows from top to bottom without column titles. The descriptor stays open and belongs
// to the caller.
bool ListViewSaveText(WindowHandle w, int fd) {
  if (!isList(w) || fd < 0) return false;
  int columns = ui::columnCount(w);
  for (int r = 0; r < ui::rowCount(w); ++r) {
    for (int c = 0; c < columns; ++c) {
      std::string cell = ui::cell(w, r, c).substr(0, kExportCellCapacity - 1);
      // A tab separates cells and CR LF ends the row: with three columns, the first two get a tab
      // and the last the line break.
      cell += c + 1 < columns ? "\t" : "\r\n";
      if (!writeAll(fd, cell)) return false;
    }
  }
  return true;
}

// Created with an empty rectangle and id 0, so the size is not decided here and the dialog forms
// below need an id that this call does not give.
WindowHandle CreateToolBar(std::uint32_t style, WindowHandle parent) {
  return make(ui::Kind::ToolBar, kToolBarClass, style, RECT{}, parent, 0, nullptr);
}

int ToolBarAddBitmap(WindowHandle w, int imageCount) { return ui::exists(w) ? ui::toolImageAdd(w, imageCount) : -1; }

int ToolBarAddString(WindowHandle w, const char* text) { return text ? ui::toolStringAdd(w, text) : -1; }

// stringIndex refers to a text added with ToolBarAddString, so that call comes first.
int ToolBarAddButton(WindowHandle w, int image, int command, std::uint8_t style, int stringIndex) {
  if (!ui::exists(w)) return -1;
  return ui::toolButtonAdd(w, ui::ToolButton{image, command, false, true, style, stringIndex});
}

// Image, command and string are -1 where a button has its own, so a separator carries none of
// them.
int ToolBarAddSeparator(WindowHandle w) {
  if (!ui::exists(w)) return -1;
  return ui::toolButtonAdd(w, ui::ToolButton{-1, -1, true, false, 0, -1});
}

bool ToolBarDeleteButton(WindowHandle w, int index) { return ui::toolButtonDelete(w, index); }

// Removes the first button until none is left, because the ones behind it move forward after each
// deletion.
bool ToolBarDeleteAll(WindowHandle w) {
  if (!ui::exists(w)) return false;
  while (ui::toolButtonCount(w) > 0) ui::toolButtonDelete(w, 0);
  return true;
}

WindowHandle CreateStatic(std::uint32_t style, const RECT& r, WindowHandle parent, int id) {
  return make(ui::Kind::Static, kStaticClass, style, r, parent, id, nullptr);
}

WindowHandle CreateStaticText(std::uint32_t style, int x, int y, const char* text, WindowHandle parent, int id) {
  return CreateStaticTextIn(AppUiFont(), style, x, y, text, parent, id);
}

// The label is sized to its text: at x 10, a text 50 pixels wide gets a right edge of 60. Changing
// the text later does not resize it.
WindowHandle CreateStaticTextIn(ui::FontRole font, std::uint32_t style, int x, int y, const char* text,
                                WindowHandle parent, int id) {
  if (!text) text = "";
  ui::Size s = ui::measureText(font, text);
  WindowHandle w =
      make(ui::Kind::Static, kStaticClass, style, RECT{x, y, x + s.width, y + s.height}, parent, id, text);
  // Must be the font used for measuring, or the text would not match the rectangle.
  ui::setFont(w, font);
  return w;
}

// Converts a size in dialog units to a pixel rectangle whose origin is 0,0. The dialog only has to
// exist; the scale comes from DialogBase.
bool DialogUnitsToPixels(WindowHandle dialog, RECT* out, int width, int height) {
  if (!ui::exists(dialog) || !out) return false;
  DIALOG_BASE base = DialogBase();
  // Without a usable base there is no scale, so out is left unwritten.
  if (base.width <= 0 || base.height <= 0) return false;
  *out = MapDialogRect(base, RECT{0, 0, width, height});
  return true;
}

// The dialog forms: the control looked up by its id.
bool ComboDeleteString(WindowHandle d, int id, int index) { return ComboDeleteString(item(d, id), index); }
std::intptr_t ComboGetItemData(WindowHandle d, int id, int index) { return ComboGetItemData(item(d, id), index); }
bool ComboSetItemData(WindowHandle d, int id, int index, std::intptr_t data) {
  return ComboSetItemData(item(d, id), index, data);
}
bool ComboSetCurSelData(WindowHandle d, int id, std::intptr_t data) { return ComboSetCurSelData(item(d, id), data); }
int ComboFindData(WindowHandle d, int id, std::intptr_t data) { return ComboFindData(item(d, id), data); }
bool ComboSetLimit(WindowHandle d, int id, int n) { return ComboSetLimit(item(d, id), n); }

// The variable arguments cannot be handed on to another variadic function, so the text is
// formatted here first.
int ComboAddStringF(WindowHandle d, int id, const char* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  std::string s = formatV(kComboTextCapacity, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in it, as in "50%", is not taken for a
  // new format.
  return ComboAddStringF(item(d, id), "%s", s.c_str());
}

// Formats first and forwards through "%s" for the same reason as ComboAddStringF.
bool ComboSetStringF(WindowHandle d, int id, int index, const char* format, ...) {
  if (!format) return false;
  va_list args;
  va_start(args, format);
  std::string s = formatV(kComboTextCapacity, format, args);
  va_end(args);
  return ComboSetStringF(item(d, id), index, "%s", s.c_str());
}

// A negative width is a percentage here as well.
int ListViewInsertColumn(WindowHandle d, int id, int column, const char* title, int width, int image) {
  return ListViewInsertColumn(item(d, id), column, title, width, image);
}
int ListViewInsertItem(WindowHandle d, int id, int index, int subItem, const char* text, int image, std::intptr_t data) {
  return ListViewInsertItem(item(d, id), index, subItem, text, image, data);
}
// Replaces the row's image and data too, as in the form it calls.
bool ListViewSetItem(WindowHandle d, int id, int row, int subItem, const char* text, int image, std::intptr_t data) {
  return ListViewSetItem(item(d, id), row, subItem, text, image, data);
}
void ListViewSelectItem(WindowHandle d, int id, int index) { ListViewSelectItem(item(d, id), index); }
std::intptr_t ListViewGetFocusedData(WindowHandle d, int id) { return ListViewGetFocusedData(item(d, id)); }
std::intptr_t ListViewGetItemData(WindowHandle d, int id, int index) { return ListViewGetItemData(item(d, id), index); }
bool ListViewSetItemData(WindowHandle d, int id, int index, std::intptr_t data) {
  return ListViewSetItemData(item(d, id), index, data);
}
int ListViewFindData(WindowHandle d, int id, std::intptr_t data) { return ListViewFindData(item(d, id), data); }
int ListViewFindText(WindowHandle d, int id, const char* text) { return ListViewFindText(item(d, id), text); }
bool ListViewSetColumnImage(WindowHandle d, int id, int column, int image) {
  return ListViewSetColumnImage(item(d, id), column, image);
}
int ListViewGetColumnCount(WindowHandle d, int id) { return ListViewGetColumnCount(item(d, id)); }
bool ListViewSetColumnText(WindowHandle d, int id, int column, const char* title) {
  return ListViewSetColumnText(item(d, id), column, title);
}
bool ListViewGetSelectionPoint(WindowHandle d, int id, POINT* point) { return ListViewGetSelectionPoint(item(d, id), point); }
bool ListViewSaveText(WindowHandle d, int id, int fd) { return ListViewSaveText(item(d, id), fd); }
int ToolBarAddBitmap(WindowHandle d, int id, int imageCount) { return ToolBarAddBitmap(item(d, id), imageCount); }
int ToolBarAddButton(WindowHandle d, int id, int image, int command, std::uint8_t style, int stringIndex) {
  return ToolBarAddButton(item(d, id), image, command, style, stringIndex);
}
int ToolBarAddSeparator(WindowHandle d, int id) { return ToolBarAddSeparator(item(d, id)); }
bool ToolBarDeleteButton(WindowHandle d, int id, int index) { return ToolBarDeleteButton(item(d, id), index); }
bool ToolBarDeleteAll(WindowHandle d, int id) { return ToolBarDeleteAll(item(d, id)); }

}  // namespace wcc
