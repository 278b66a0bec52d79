/*
 * Reads, writes and runs the dialog fields that offer a choice: two kinds of combo box, a slider,
 * a colour editor and path fields with a browse button. Keywords from a text file fill each item's
 * own_ settings, and CreateControls builds the windows from them, so the keywords have to be read
 * first. From then on the windows themselves hold the current value: LoadValue copies it in from a
 * GSF_FILE, and StoreValue and NotifyChange read it back out. User input reaches OnMessage, which
 * calls NotifyChange with a null file to tell the host. A value that the file lacks disables the
 * controls but still counts as a successful load.
 */
#include "setup/items/choice_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/cstl/strings.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_file.h"
#include "setup/items/control_helpers.h"
#include "setup/items/dialog_section.h"
#include "setup/items/item_io.h"
#include "setup/toolkit/color_rect.h"
#include "setup/toolkit/common_dialogs.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/window_helpers.h"

namespace gsf2 {

namespace ui = platform::ui;
using items::isCommandFrom;
using items::isDelta;
using items::isEditChange;
using items::nextId;
using items::units;

namespace {

// Keywords match in any letter case.
bool is(const char* keyword, const char* word) { return cstl::compareNoCase(keyword, word) == 0; }

// Buffer size for one quoted string, shared by the combo entries and the extension descriptions.
constexpr int kEntryCapacity = 256;

// Appends to the list, making it on the first entry; the list grows as needed.
bool addEntry(DLG_STRING_LIST& list, const char* text, std::int32_t value) {
  // The list sits behind a shared pointer, so an append shows in every item that already holds the
  // same list. An item copied while the pointer was still null gets a separate list on its first
  // entry.
  if (!list) list = std::make_shared<std::vector<DLG_STRING_ENTRY>>();
  list->push_back(DLG_STRING_ENTRY{text, value});
  return true;
}

}  // namespace

// False means either a keyword this kind does not know or a value that could not be read; the
// caller gets no way to tell the two apart. The entries carry the number 0 because this kind loads
// and stores the text itself.
bool DLG_ITEM_COMBO_TEXT::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "String")) {
    char text[kEntryCapacity];
    return items::readQuoted(reader, text, sizeof text) && addEntry(own_.list, text, 0);
  }
  if (!is(keyword, "MaxLength")) return false;
  std::int32_t n = reader->ReadInt();
  // Zero is refused because a maxLength of 0 means "no limit" to both WriteKeywords and
  // CreateControls.
  if (n <= 0) return false;
  own_.maxLength = n;
  return true;
}

// Writes the same keywords that ReadKeyword takes, with the entries in list order. MaxLength is
// left out while it is 0, since ReadKeyword would reject it.
bool DLG_ITEM_COMBO_TEXT::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  if (own_.list)
    for (const DLG_STRING_ENTRY& e : *own_.list)
      if (!items::writeQuoted(writer, "String", e.text.c_str())) return false;
  return own_.maxLength == 0 || items::writeInts(writer, "MaxLength", &own_.maxLength, 1);
}

bool DLG_ITEM_COMBO_LIST::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (!is(keyword, "String")) return false;
  char text[kEntryCapacity];
  if (!items::readQuoted(reader, text, sizeof text)) return false;
  // The number follows the quoted text: String "Large" 3 makes the entry {"Large", 3}. That
  // number, not the text or the position, is what LoadValue and StoreValue exchange with the file.
  return addEntry(own_.list, text, reader->ReadInt());
}

bool DLG_ITEM_COMBO_LIST::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  // An item without entries has nothing to write, which is a success.
  if (!own_.list) return true;
  // "%d": a negative data value must read back.
  for (const DLG_STRING_ENTRY& e : *own_.list) {
    std::string line = "String \"" + e.text + "\" " + std::to_string(e.value);
    if (!items::writeLine(writer, line.c_str())) return false;
  }
  return true;
}

bool DLG_ITEM_SLIDER::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "IntRange")) {
    own_.intRange[0] = reader->ReadInt();
    own_.intRange[1] = reader->ReadInt();
  } else if (is(keyword, "FloatRange")) {
    own_.floatRange[0] = static_cast<float>(reader->ReadFloat());
    own_.floatRange[1] = static_cast<float>(reader->ReadFloat());
    // FloatRange alone switches the mode, and no keyword switches it back. An IntRange read after
    // it still takes effect, but then only sets the positions of the track bar onto which the
    // float range is mapped.
    own_.floatMode = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_SLIDER::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return own_.floatMode ? items::writeFloats(writer, "FloatRange", own_.floatRange, 2)
                        : items::writeInts(writer, "IntRange", own_.intRange, 2);
}

// These keywords are bare flags: their presence is the whole setting, so nothing is read from the
// reader.
bool DLG_ITEM_EDIT_COLOR::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER*) {
  if (is(keyword, "Spin")) {
    own_.spin = true;
  } else if (is(keyword, "AlphaSpin")) {
    own_.alphaSpin = true;
  } else if (is(keyword, "AlphaSlider")) {
    own_.alphaSlider = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_EDIT_COLOR::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  // Each term is true when its flag is off or its line was written, so the chain stops at the
  // first failed write.
  return (!own_.spin || items::writeLine(writer, "Spin")) &&
         (!own_.alphaSpin || items::writeLine(writer, "AlphaSpin")) &&
         (!own_.alphaSlider || items::writeLine(writer, "AlphaSlider"));
}

template <int K>
DLG_ITEM* DLG_ITEM_BROWSE<K>::CloneInto(DIALOG_SECTION* dialog) const {
  auto* copy = static_cast<DLG_ITEM_BROWSE*>(Base::CloneInto(dialog));
  // Clearing the first character is enough, because WriteKeywords looks only at that character to
  // decide whether there is a path to write.
  if (copy) copy->own_.defaultPath[0] = 0;
  return copy;
}

template <int K>
bool DLG_ITEM_BROWSE<K>::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "DefaultPath")) return items::readQuoted(reader, own_.defaultPath, sizeof own_.defaultPath);
  // A folder field knows DefaultPath only; Extension and Mode belong to file fields.
  if (kFolder) return false;
  if (is(keyword, "Extension")) {
    char pattern[10];
    char description[kEntryCapacity];
    if (!items::readQuoted(reader, pattern, sizeof pattern) ||
        !items::readQuoted(reader, description, sizeof description))
      return false;
    if (!own_.extensions) own_.extensions = std::make_shared<Extensions>();
    // The filter takes the pair before the entry is recorded, so a pair that it refuses is not
    // written out later by WriteKeywords, and entries and filter stay in step.
    if (!own_.extensions->filter.Add(pattern, description)) return false;
    own_.extensions->entries.push_back(Extension{pattern, description});
    return true;
  }
  if (!is(keyword, "Mode")) return false;
  char mode[100];
  if (!items::readQuoted(reader, mode, sizeof mode)) return false;
  // Any mode other than "Save" is accepted and leaves the flag as it was, which is load unless an
  // earlier line said "Save".
  if (is(mode, "Save")) own_.save = true;
  return true;
}

template <int K>
bool DLG_ITEM_BROWSE<K>::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  if (own_.defaultPath[0] && !items::writeQuoted(writer, "DefaultPath", own_.defaultPath)) return false;
  if (kFolder) return true;
  if (own_.extensions)
    for (const Extension& e : own_.extensions->entries) {
      std::string line = "Extension \"" + e.pattern + "\" \"" + e.description + "\"";
      if (!items::writeLine(writer, line.c_str())) return false;
    }
  // File fields write their mode even when it is the default, so the text states it in both cases.
  return items::writeQuoted(writer, "Mode", own_.save ? "Save" : "Load");
}


namespace {

// A combo box from the control column to the layout's right edge - 5, tall
// enough to open its list; the layout advances by one line only.
wcc::WindowHandle createCombo(DLG_CREATE_CONTEXT& context, const DLG_STRING_LIST& list, bool dropList, int x) {
  int line = units(0, 12).bottom;
  int entries = list ? static_cast<int>(list->size()) : 0;
  // The height covers the closed box plus 20 pixels for each entry: five entries add 100 pixels
  // for the open list. A missing list counts as no entries and leaves a box one line high.
  wcc::RECT r{x, context.layout.top, context.layout.right - 5, context.layout.top + line + 20 * entries};
  std::uint32_t style = wcc::WS_VISIBLE | wcc::WS_TABSTOP | (dropList ? wcc::CBS_DROPDOWNLIST : 0);
  wcc::WindowHandle combo = wcc::CreateComboBox(style, r, context.parent, nextId(context));
  if (list)
    for (const DLG_STRING_ENTRY& e : *list) {
      // The text goes through "%s" so that a percent sign in an entry is not taken as a format.
      // The entry's number is attached as item data, from which ComboList later reads the
      // selection.
      wcc::ComboAddStringDataF(combo, e.value, "%s", e.text.c_str());
      // Repeated for each entry, this leaves the first one selected; an empty list makes no
      // selection at all.
      wcc::ComboSetCurSel(combo, 0);
    }
  return combo;
}

// Only the left and right edges change. The right margin of 5 has to match createCombo, or the box
// would change its right edge on the first move.
void moveCombo(wcc::WindowHandle combo, int x, const wcc::RECT& layout) {
  if (!ui::exists(combo)) return;
  ui::Rect r = ui::rect(combo);
  ui::move(combo, ui::Rect{x, r.top, layout.right - 5, r.bottom}, true);
}

// Typing counts as a change only for a combo with an edit part; a drop-down list can change by
// selection alone.
bool isComboChange(const ui::Event& event, wcc::WindowHandle combo, bool editable) {
  return isCommandFrom(event, combo) &&
         (event.code == ui::Code::SelChange || (editable && event.code == ui::Code::EditChange));
}

// At most n - 1 characters of the control's text.
std::string textOf(wcc::WindowHandle w, int n) { return ui::text(w).substr(0, static_cast<std::size_t>(n - 1)); }

}  // namespace

// --- ComboText ---------------------------------------------------------------------

bool DLG_ITEM_COMBO_TEXT::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  CreateLabel(context.parent, context.layout);
  // The top is taken before the combo is made and used again for finishLayout, so the row advances
  // by one line and not by the height of the opened list.
  int top = context.layout.top;
  combo_ = createCombo(context, own_.list, false, controlColumn(context.layout));
  if (own_.maxLength > 0) wcc::ComboSetLimit(combo_, own_.maxLength);
  finishLayout(context, top + units(0, 12).bottom);
  return true;
}

bool DLG_ITEM_COMBO_TEXT::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (!isComboChange(event, combo_, true)) return false;
  // A null file makes NotifyChange send without first asking whether a file holds the value.
  NotifyChange(nullptr);
  event.result = 0;
  return true;
}

bool DLG_ITEM_COMBO_TEXT::MoveControls(wcc::WindowHandle window, int x) {
  // The item's own control column is the lower limit: a caller can push the combo to the right to
  // line it up with others, but not to the left over its label.
  x = std::max(x, controlColumn(parentLayout()));
  moveCombo(combo_, x, parentLayout());
  return DLG_ITEM::MoveControls(window, x);
}

bool DLG_ITEM_COMBO_TEXT::LoadValue(const GSF_FILE* file) {
  // The source is marked before the lookup, so this happens for a missing value too.
  MarkSource(file, VAR_TYPE_TEXT);
  const char* text = nullptr;
  if (!file || !file->GetText(GetName(), GetIndex(), &text)) {
    Disable();
    return true;
  }
  ui::setText(combo_, text ? text : "");
  return true;
}

bool DLG_ITEM_COMBO_TEXT::StoreValue(GSF_FILE* file) {
  // At most kTextCapacity - 1 = 1023 characters are stored; NotifyChange cuts at the same length,
  // so host and file see the same text.
  return file && file->SetText(GetName(), textOf(combo_, kTextCapacity).c_str(), GetIndex());
}

// With a file, the notice goes out only if the file holds this name and index. The lookup is just
// that test: the notice carries the text in the combo, not the stored one. A skipped notice still
// returns true.
bool DLG_ITEM_COMBO_TEXT::NotifyChange(const GSF_FILE* file) {
  const char* stored = nullptr;
  if (file && !file->GetText(GetName(), GetIndex(), &stored)) return true;
  std::string text = textOf(combo_, kTextCapacity);
  DLG_ITEM_NOTIFY notice = startNotice(combo_, VAR_TYPE_TEXT);
  // The notice only points into the local string, so the string has to live until sendNotice
  // returns.
  notice.text = text.c_str();
  sendNotice(notice);
  return true;
}

void DLG_ITEM_COMBO_TEXT::Disable() { ui::enable(combo_, false); }

// --- ComboList ---------------------------------------------------------------------

bool DLG_ITEM_COMBO_LIST::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  CreateLabel(context.parent, context.layout);
  int top = context.layout.top;
  combo_ = createCombo(context, own_.list, true, controlColumn(context.layout));
  finishLayout(context, top + units(0, 12).bottom);
  return true;
}

bool DLG_ITEM_COMBO_LIST::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (!isComboChange(event, combo_, false)) return false;
  NotifyChange(nullptr);
  event.result = 0;
  return true;
}

bool DLG_ITEM_COMBO_LIST::MoveControls(wcc::WindowHandle, int x) {
  x = std::max(x, controlColumn(parentLayout()));
  moveCombo(combo_, x, parentLayout());
  return true;
}

bool DLG_ITEM_COMBO_LIST::LoadValue(const GSF_FILE* file) {
  MarkSource(file, VAR_TYPE_INT);
  std::int32_t value = 0;
  if (!file || !file->GetInt(GetName(), GetIndex(), &value, 0)) {
    Disable();
    return true;
  }
  // A value no entry has leaves nothing selected.
  wcc::ComboSetCurSel(combo_, wcc::ComboFindData(combo_, value));
  return true;
}

bool DLG_ITEM_COMBO_LIST::StoreValue(GSF_FILE* file) {
  // Stores the number attached to the selected entry, not its position, so reordering the entries
  // keeps the meaning of stored values.
  return file && file->SetInt(GetName(), static_cast<std::int32_t>(wcc::ComboGetCurSelData(combo_)), GetIndex());
}

// Follows the same rule as the text combo: a given file only decides whether to send, and the
// number sent is that of the current selection.
bool DLG_ITEM_COMBO_LIST::NotifyChange(const GSF_FILE* file) {
  std::int32_t stored = 0;
  if (file && !file->GetInt(GetName(), GetIndex(), &stored, 0)) return true;
  DLG_ITEM_NOTIFY notice = startNotice(combo_, VAR_TYPE_INT);
  notice.value.integer = static_cast<std::int32_t>(wcc::ComboGetCurSelData(combo_));
  sendNotice(notice);
  return true;
}

void DLG_ITEM_COMBO_LIST::Disable() { ui::enable(combo_, false); }

// --- Slider ------------------------------------------------------------------------

bool DLG_ITEM_SLIDER::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  CreateLabel(context.parent, context.layout);
  wcc::RECT size = units(50, 12);
  // Kept for MoveControls, which places the track bar relative to the edit.
  editWidth_ = size.right;
  int x = controlColumn(context.layout);
  int top = context.layout.top;
  edit_ = wcc::CreateEdit(items::editStyle(IsReadOnly()), wcc::RECT{x, top, x + editWidth_, top + size.bottom},
                          context.parent, nextId(context), 64, 0);
  wcc::RECT bar{x + editWidth_, top, context.layout.right, top + units(0, 14).bottom};
  // A read-only item also disables the track bar, since moving it would rewrite the edit's text
  // through OnMessage.
  trackBar_ = wcc::CreateTrackBar(wcc::WS_VISIBLE | wcc::WS_TABSTOP | (IsReadOnly() ? wcc::WS_DISABLED : 0), bar,
                                  context.parent, nextId(context));
  // The track bar runs on the integer range in float mode too; followText and OnMessage convert
  // between the two ranges.
  wcc::TrackBarSetRange(trackBar_, own_.intRange[0], own_.intRange[1], false);
  // The track bar is taller than the edit (14 units against 12), so its bottom ends the row.
  finishLayout(context, bar.bottom);
  return true;
}

// Reads the edit and moves the track bar to match. In float mode the value's share of the float
// range becomes the same share of the integer range: with positions 0 to 100 and floats -1 to 1,
// the text 0.5 gives 100 * (0.5 + 1) / 2 + 0 = 75. The result is rounded to the nearest position.
void DLG_ITEM_SLIDER::followText() {
  int p = 0;
  if (own_.floatMode) {
    double span = static_cast<double>(own_.floatRange[1]) - own_.floatRange[0];
    // An empty float range would divide by zero, so the bar goes to its low end instead.
    if (std::fabs(span) < 0.000001) {
      p = own_.intRange[0];
    } else {
      double value = wcc::GetWindowFloat(edit_);
      double v = static_cast<double>(own_.intRange[1] - own_.intRange[0]) * (value - own_.floatRange[0]) / span +
                 own_.intRange[0];
      p = static_cast<int>(std::lround(v));
    }
  } else {
    p = wcc::GetWindowInteger(edit_);
  }
  wcc::TrackBarSetPos(trackBar_, p);
}

// The edit is the master. A change of its text sends the notice and moves the track bar; a move of
// the track bar only rewrites the text, which comes back here as an edit change. Sending a notice
// from the scroll branch as well would report one move twice.
bool DLG_ITEM_SLIDER::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (isEditChange(event, edit_)) {
    if (!updating_) NotifyChange(nullptr);
    followText();
    return false;
  }
  // The null test keeps an event without a source from matching a track bar that has not been
  // created yet.
  if (event.type != ui::EventType::HScroll || !trackBar_ || event.source != trackBar_) return false;
  int pos = wcc::TrackBarGetPos(trackBar_);
  // The new text raises the change notice.
  if (own_.floatMode) {
    int span = own_.intRange[1] - own_.intRange[0];
    // The inverse of followText: with positions 0 to 100 and floats -1 to 1, position 75 gives 2 *
    // 75 / 100 - 1 = 0.5. An empty integer range yields the low float instead of a division by
    // zero.
    float v = span == 0 ? own_.floatRange[0]
                        : static_cast<float>(static_cast<double>(own_.floatRange[1] - own_.floatRange[0]) *
                                                 (pos - own_.intRange[0]) / span +
                                             own_.floatRange[0]);
    wcc::SetWindowFloat(edit_, v);
  } else {
    wcc::SetWindowInteger(edit_, pos);
  }
  event.result = 0;
  return true;
}

bool DLG_ITEM_SLIDER::MoveControls(wcc::WindowHandle window, int x) {
  x = std::max(x, controlColumn(parentLayout()));
  wcc::RECT size = units(50, 14);
  if (ui::exists(edit_)) {
    ui::Rect r = ui::rect(edit_);
    ui::move(edit_, ui::Rect{x, r.top, x + size.right, r.top + size.bottom}, true);
  }
  if (ui::exists(trackBar_)) {
    ui::Rect r = ui::rect(trackBar_);
    // The bar takes all the space between the edit and the layout's right edge, so it gets
    // narrower as x grows.
    ui::move(trackBar_, ui::Rect{x + editWidth_ + 5, r.top, parentLayout().right, r.bottom}, true);
  }
  return DLG_ITEM::MoveControls(window, x);
}

bool DLG_ITEM_SLIDER::LoadValue(const GSF_FILE* file) {
  MarkSource(file, own_.floatMode ? VAR_TYPE_FLOAT : VAR_TYPE_INT);
  float real = 0;
  std::int32_t integer = 0;
  bool found = file && (own_.floatMode ? file->GetFloat(GetName(), GetIndex(), &real, 0)
                                       : file->GetInt(GetName(), GetIndex(), &integer, 0));
  if (!found) {
    Disable();
    return true;
  }
  // Setting the text raises an edit change just as typing does. The flag keeps OnMessage from
  // reporting the load as a user's change, and it works because the event arrives before the set
  // call returns.
  updating_ = true;
  if (own_.floatMode) {
    wcc::SetWindowFloat(edit_, real);
  } else {
    wcc::SetWindowInteger(edit_, integer);
  }
  updating_ = false;
  // The track bar follows also when the host does not pass the edit's notice on.
  followText();
  return true;
}

// The value comes from the edit and not from the track bar, so it is not rounded to a bar
// position: 0.123 on a bar of 0 to 100 over 0 to 1 shows at 12 but is stored as 0.123.
bool DLG_ITEM_SLIDER::StoreValue(GSF_FILE* file) {
  if (!file) return false;
  if (own_.floatMode) return file->SetFloat(GetName(), wcc::GetWindowFloat(edit_), GetIndex());
  return file->SetInt(GetName(), wcc::GetWindowInteger(edit_), GetIndex());
}

bool DLG_ITEM_SLIDER::NotifyChange(const GSF_FILE* file) {
  float real = 0;
  std::int32_t integer = 0;
  // Only the lookup that fits the mode is made, and its result is used solely to decide whether to
  // send.
  if (file && !(own_.floatMode ? file->GetFloat(GetName(), GetIndex(), &real, 0)
                               : file->GetInt(GetName(), GetIndex(), &integer, 0)))
    return true;
  DLG_ITEM_NOTIFY notice = startNotice(edit_, own_.floatMode ? VAR_TYPE_FLOAT : VAR_TYPE_INT);
  if (own_.floatMode) {
    notice.value.real = wcc::GetWindowFloat(edit_);
  } else {
    notice.value.integer = wcc::GetWindowInteger(edit_);
  }
  sendNotice(notice);
  return true;
}

void DLG_ITEM_SLIDER::Disable() {
  ui::enable(edit_, false);
  ui::enable(trackBar_, false);
}

// --- EditColor ---------------------------------------------------------------------

bool DLG_ITEM_EDIT_COLOR::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  CreateLabel(context.parent, context.layout);
  wcc::RECT size = units(40, 12);
  editWidth_ = size.right;
  int top = context.layout.top;
  // All windows of the row start at the left edge on top of each other; place() at the end gives
  // them their real positions.
  wcc::RECT at{0, top, editWidth_, top + size.bottom};
  auto edit = [&](Component c, bool spin) {
    edits_[c] = wcc::CreateEdit(items::editStyle(IsReadOnly()), at, context.parent, nextId(context), 32, 0);
    if (spin) upDowns_[c] = items::createUpDown(context.parent, edits_[c], nextId(context));
  };
  // Alpha is made first because place() also puts it first, left of red. Without AlphaSpin its
  // handle stays null, and the other methods test that handle to learn whether there is an alpha.
  if (own_.alphaSpin) edit(kAlpha, true);
  for (Component c : {kRed, kGreen, kBlue}) edit(c, own_.spin);
  swatch_ = wcc::CreateColorRect(wcc::WS_VISIBLE, context.parent, nextId(context), &at);
  wcc::ColorRectSetColor(swatch_, 0);
  wcc::ColorRectSetGradientColor(swatch_, 0);
  wcc::RECT button = units(50, 12);
  button_ = wcc::CreateButton(wcc::WS_VISIBLE | wcc::WS_TABSTOP, wcc::RECT{0, top, button.right, top + button.bottom},
                              context.parent, nextId(context), "Choose...");
  place(controlColumn(context.layout), top);
  finishLayout(context, top + size.bottom);
  return true;
}

void DLG_ITEM_EDIT_COLOR::place(int x, int top) {
  int height = units(0, 12).bottom;
  // Moves one window and steps x past it with the gap. A window that does not exist takes no
  // space, so the rest close up.
  auto put = [&](wcc::WindowHandle w, int width) {
    if (!ui::exists(w)) return;
    ui::move(w, ui::Rect{x, top, x + width, top + height}, true);
    x += width + 5;
  };
  auto edit = [&](Component c) {
    put(edits_[c], editWidth_);
    if (ui::exists(upDowns_[c])) {
      // Takes back the gap so that the up-down touches its edit. With x = 100 and an edit 60 wide,
      // the edit covers 100 to 160, the up-down 160 to 176, and the next window starts at 181.
      x -= 5;
      put(upDowns_[c], 16);
      ui::setBuddy(upDowns_[c], edits_[c]);
    }
  };
  if (edits_[kAlpha]) edit(kAlpha);
  for (Component c : {kRed, kGreen, kBlue}) edit(c);
  put(swatch_, editWidth_);
  put(button_, units(50, 12).right);
}

// The mask keeps a component within one byte, so packing cannot spill into its neighbours. Typed
// numbers wrap and are not clamped: 300 counts as 44.
int DLG_ITEM_EDIT_COLOR::component(Component c) const {
  return wcc::GetWindowInteger(edits_[c]) & 0xFF;
}

// Shows the three colour components from the edits; alpha has no effect on the swatch.
void DLG_ITEM_EDIT_COLOR::showSwatch() {
  wcc::COLORREF colour = wcc::rgb(static_cast<std::uint8_t>(component(kRed)),
                                  static_cast<std::uint8_t>(component(kGreen)),
                                  static_cast<std::uint8_t>(component(kBlue)));
  wcc::ColorRectSetColor(swatch_, colour);
  wcc::ColorRectSetGradientColor(swatch_, colour);
}

bool DLG_ITEM_EDIT_COLOR::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (own_.spin) {
    for (Component c : {kAlpha, kRed, kGreen, kBlue}) {
      if (!isDelta(event, upDowns_[c])) continue;
      // A negative step from the up-down raises the number by one, any other lowers it. The result
      // stays within 0 to 255, so stepping up at 255 leaves 255.
      int v = std::clamp(wcc::GetWindowInteger(edits_[c]) + (event.pos < 0 ? 1 : -1), 0, 255);
      wcc::SetWindowInteger(edits_[c], v);  // raises the change notice
      if (c != kAlpha) event.result = 0;
      return true;
    }
  }
  for (Component c : {kRed, kGreen, kBlue, kAlpha}) {
    if (!isEditChange(event, edits_[c])) continue;
    if (!updating_) NotifyChange(nullptr);
    // The swatch follows every change of a component.
    if (c != kAlpha) showSwatch();
    event.result = 0;
    return true;
  }
  if (!isCommandFrom(event, button_)) return false;
  // The colour dialog opens with the colour now in the edits; cancelling it leaves them untouched
  // and sends nothing.
  wcc::COLORREF colour = wcc::rgb(static_cast<std::uint8_t>(component(kRed)),
                                  static_cast<std::uint8_t>(component(kGreen)),
                                  static_cast<std::uint8_t>(component(kBlue)));
  if (wcc::ChooseColorDialog(&colour, parent_, nullptr)) {
    // Only the last component's change sends the notice: one, not three.
    updating_ = true;
    // A COLORREF holds red in its lowest byte, while the file's ARGB value holds it in bits 16 to
    // 23: pure red is 0x0000FF here and 0xFF0000 in LoadValue. The shifts of the two places are
    // therefore not interchangeable.
    wcc::SetWindowInteger(edits_[kRed], static_cast<int>(colour & 0xFF));
    wcc::SetWindowInteger(edits_[kGreen], static_cast<int>((colour >> 8) & 0xFF));
    updating_ = false;
    // Blue is set last and with the flag down, so the notice it raises already sees the new red
    // and green.
    wcc::SetWindowInteger(edits_[kBlue], static_cast<int>((colour >> 16) & 0xFF));
    showSwatch();
  }
  return true;
}

bool DLG_ITEM_EDIT_COLOR::MoveControls(wcc::WindowHandle window, int x) {
  x = std::max(x, controlColumn(parentLayout()));
  // The windows share one row, so red's top serves for all of them.
  int top = ui::exists(edits_[kRed]) ? ui::rect(edits_[kRed]).top : 0;
  place(x, top);
  return DLG_ITEM::MoveControls(window, x);
}

bool DLG_ITEM_EDIT_COLOR::LoadValue(const GSF_FILE* file) {
  MarkSource(file, VAR_TYPE_ARGB);
  std::uint32_t v = 0;
  if (!file || !file->GetARGB(GetName(), GetIndex(), &v, 0)) {
    Disable();
    return true;
  }
  // Without the flag, each component set below would send its own notice with a half-updated
  // colour. As an example of the split, 0x80FF4000 gives red 255, green 64, blue 0 and alpha 128.
  updating_ = true;
  wcc::SetWindowInteger(edits_[kRed], static_cast<int>((v >> 16) & 0xFF));
  wcc::SetWindowInteger(edits_[kGreen], static_cast<int>((v >> 8) & 0xFF));
  wcc::SetWindowInteger(edits_[kBlue], static_cast<int>(v & 0xFF));
  if (edits_[kAlpha]) wcc::SetWindowInteger(edits_[kAlpha], static_cast<int>(v >> 24));
  updating_ = false;
  // This final call shows the complete colour without relying on the edits' change events to reach
  // OnMessage.
  showSwatch();
  return true;
}

bool DLG_ITEM_EDIT_COLOR::StoreValue(GSF_FILE* file) {
  // Without an alpha edit the top byte is 0. With alpha 128, red 255, green 64 and blue 0 the
  // packed value is 0x80FF4000.
  std::uint32_t alpha = edits_[kAlpha] ? static_cast<std::uint32_t>(component(kAlpha)) : 0;
  std::uint32_t v = alpha << 24 | static_cast<std::uint32_t>(component(kRed)) << 16 |
                    static_cast<std::uint32_t>(component(kGreen)) << 8 | static_cast<std::uint32_t>(component(kBlue));
  return file && file->SetARGB(GetName(), v, GetIndex());
}

bool DLG_ITEM_EDIT_COLOR::NotifyChange(const GSF_FILE* file) {
  std::uint32_t stored = 0;
  if (file && !file->GetARGB(GetName(), GetIndex(), &stored, 0)) return true;
  // The notice names red's edit as its source whichever component changed, since the four edits
  // form one value.
  DLG_ITEM_NOTIFY notice = startNotice(edits_[kRed], VAR_TYPE_ARGB);
  std::uint32_t v = static_cast<std::uint32_t>(component(kRed)) << 16 |
                    static_cast<std::uint32_t>(component(kGreen)) << 8 | static_cast<std::uint32_t>(component(kBlue));
  // No mask is needed here: the shift by 24 drops everything above the low eight bits, so 300
  // gives 44 just as component() does.
  if (edits_[kAlpha]) v |= static_cast<std::uint32_t>(wcc::GetWindowInteger(edits_[kAlpha])) << 24;
  notice.value.argb = v;
  sendNotice(notice);
  return true;
}

void DLG_ITEM_EDIT_COLOR::Disable() {
  for (wcc::WindowHandle edit : edits_) ui::enable(edit, false);
  ui::enable(button_, false);
  ui::enable(swatch_, false);
}

// --- EditFileBrowse and EditPathBrowse -----------------------------------------------

template <int K>
bool DLG_ITEM_BROWSE<K>::CreateControls(DLG_CREATE_CONTEXT& context) {
  // The base class depends on the template argument, so inherited members need "this->" for the
  // compiler to look them up at instantiation.
  this->parent_ = context.parent;
  this->CreateLabel(context.parent, context.layout);
  int x = this->controlColumn(context.layout);
  int top = context.layout.top;
  wcc::RECT button = units(25, 12);
  // Leaves room for the button and a gap of 5: with a layout edge at 400 and a button 50 wide, the
  // edit ends at 345 and the button covers 350 to 400.
  int right = context.layout.right - button.right - 5;
  edit_ = wcc::CreateEdit(wcc::WS_VISIBLE | wcc::WS_TABSTOP, wcc::RECT{x, top, right, top + button.bottom},
                          context.parent, nextId(context), kPathCapacity, 0);
  button_ = wcc::CreateButton(wcc::WS_VISIBLE | wcc::WS_TABSTOP,
                              wcc::RECT{right + 5, top, context.layout.right, top + button.bottom}, context.parent,
                              nextId(context), "...");
  this->finishLayout(context, top + button.bottom);
  return true;
}

// Runs the dialog that fits the kind and puts the choice into the edit. It sends no notice itself:
// the new text raises an edit change, which OnMessage reports like typed text.
template <int K>
bool DLG_ITEM_BROWSE<K>::browse(ui::Event& event) {
  char label[DLG_ITEM::kLabelCapacity];
  const char* title = this->GetLabel(label);
  if constexpr (kFolder) {
    // The chosen folder lands in defaultPath, which is also handed in again at the next browse.
    if (wcc::BrowseForFolder(own_.defaultPath, this->parent_, own_.defaultPath, title, nullptr))
      ui::setText(edit_, own_.defaultPath);
    event.result = 0;
    return true;
  } else {
    char* path = nullptr;
    const char* filter = own_.extensions ? own_.extensions->filter.Text() : "";
    bool chosen = own_.save ? wcc::SaveFileDialog(&path, own_.defaultPath, this->parent_, filter, "", title, nullptr,
                                                  wcc::OFN_OVERWRITEPROMPT, nullptr, nullptr)
                            : wcc::OpenFileDialog(&path, own_.defaultPath, this->parent_, filter, "", title, nullptr,
                                                  0, nullptr, nullptr);
    if (chosen && path) ui::setText(edit_, path);
    // The dialog hands over the path's memory, so it is freed here once the edit has the text.
    // After a cancel the pointer may still be null, which delete[] accepts.
    delete[] path;
    event.result = chosen ? 1 : 0;
    return true;
  }
}

template <int K>
bool DLG_ITEM_BROWSE<K>::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (isEditChange(event, edit_)) {
    if (!updating_) NotifyChange(nullptr);
    event.result = 0;
    return true;
  }
  if (!isCommandFrom(event, button_)) return false;
  return browse(event);
}

template <int K>
bool DLG_ITEM_BROWSE<K>::MoveControls(wcc::WindowHandle window, int x) {
  const wcc::RECT& layout = this->parentLayout();
  x = std::max(x, this->controlColumn(layout));
  if (ui::exists(button_)) {
    // The button moves first because the edit's right edge is taken from the button's new
    // position.
    ui::Rect b = ui::rect(button_);
    ui::move(button_, ui::Rect{layout.right - b.width(), b.top, layout.right, b.bottom}, true);
  }
  if (ui::exists(edit_)) {
    ui::Rect r = ui::rect(edit_);
    int right = ui::exists(button_) ? ui::rect(button_).left - 5 : layout.right;
    ui::move(edit_, ui::Rect{x, r.top, right, r.bottom}, true);
  }
  return DLG_ITEM::MoveControls(window, x);
}

template <int K>
bool DLG_ITEM_BROWSE<K>::LoadValue(const GSF_FILE* file) {
  this->MarkSource(file, VAR_TYPE_TEXT);
  const char* text = nullptr;
  if (!file || !file->GetText(this->GetName(), this->GetIndex(), &text)) {
    Disable();
    return true;
  }
  // A folder field has no updating flag: its load sends a notice.
  updating_ = !kFolder;
  ui::setText(edit_, text ? text : "");
  updating_ = false;
  return true;
}

template <int K>
bool DLG_ITEM_BROWSE<K>::StoreValue(GSF_FILE* file) {
  // At most kPathCapacity - 1 characters are stored, the same cut that NotifyChange makes.
  return file && file->SetText(this->GetName(), textOf(edit_, kPathCapacity).c_str(), this->GetIndex());
}

template <int K>
bool DLG_ITEM_BROWSE<K>::NotifyChange(const GSF_FILE* file) {
  const char* stored = nullptr;
  if (file && !file->GetText(this->GetName(), this->GetIndex(), &stored)) return true;
  std::string text = textOf(edit_, kPathCapacity);
  DLG_ITEM_NOTIFY notice = this->startNotice(edit_, VAR_TYPE_TEXT);
  // The notice borrows the local string's memory, so the string must outlive sendNotice.
  notice.text = text.c_str();
  this->sendNotice(notice);
  return true;
}

template <int K>
void DLG_ITEM_BROWSE<K>::Disable() {
  ui::enable(edit_, false);
  ui::enable(button_, false);
}

// The member templates are defined only in this source file, and the header declares both
// instances extern. A further kind needs a line here and one there, or its users will not link.
template class DLG_ITEM_BROWSE<DLG_EDIT_FILE_BROWSE>;
template class DLG_ITEM_BROWSE<DLG_EDIT_PATH_BROWSE>;

}  // namespace gsf2
