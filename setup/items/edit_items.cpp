/*
 * Carries the text, integer and float edits from dialog text to live controls and back.
 * ReadKeyword fills own_ from the item's block, CreateControls builds the windows from those
 * settings, and LoadValue and StoreValue move the value between the controls and a GSF_FILE.
 * Typing reaches OnMessage, which calls NotifyChange to send the host the current value; an
 * up-down click only rewrites the edit's number and so takes the same route. LoadValue rewrites
 * edits too, and holds updating_ meanwhile so that loading is not reported as a change. Window
 * handles are zero until CreateControls has run.
 */
#include "setup/items/edit_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/cstl/strings.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_file.h"
#include "setup/items/control_helpers.h"
#include "setup/items/dialog_section.h"
#include "setup/items/item_io.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/dialog_units.h"
#include "setup/toolkit/window_helpers.h"

namespace gsf2 {

namespace ui = platform::ui;

namespace {

// compareNoCase gives 0 for equal words, so the letter case of a block keyword does not matter.
bool is(const char* keyword, const char* word) { return cstl::compareNoCase(keyword, word) == 0; }

}  // namespace

using items::createUpDown;
using items::editStyle;
using items::isDelta;
using items::isEditChange;
using items::moveEdit;
using items::nextId;
using items::units;

// --- EditText ------------------------------------------------------------------------

bool DLG_ITEM_EDIT_TEXT::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  // The keyword's number is taken from the reader before it is checked. Zero or less is refused
  // like an unknown keyword and leaves own_.maxLength as it was, so a stored 0 can only mean that
  // no MaxLength was given.
  if (is(keyword, "MaxLength")) {
    std::int32_t n = reader->ReadInt();
    if (n <= 0) return false;
    own_.maxLength = n;
  } else if (is(keyword, "WantReturn")) {
    own_.wantReturn = true;
  } else if (is(keyword, "Password")) {
    own_.password = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_EDIT_TEXT::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  // Writes only settings that differ from the defaults, which lets a block without them come back
  // without them. The && chain stops at the first failed write.
  return (own_.maxLength == 0 || items::writeInts(writer, "MaxLength", &own_.maxLength, 1)) &&
         (!own_.wantReturn || items::writeLine(writer, "WantReturn")) &&
         (!own_.password || items::writeLine(writer, "Password"));
}

bool DLG_ITEM_EDIT_TEXT::CreateControls(DLG_CREATE_CONTEXT& context) {
  // Kept for MoveControls, where parentLayout() measures in this window.
  parent_ = context.parent;
  CreateLabel(context.parent, context.layout);
  int x = controlColumn(context.layout);
  // Only the height is taken from units(): a text edit runs to the layout's right edge, while the
  // number edits have a fixed width.
  int height = units(50, 12).bottom;
  wcc::RECT r{x, context.layout.top, context.layout.right, context.layout.top + height};
  // Without a MaxLength the control gets a limit of 256.
  edit_ = wcc::CreateEdit(editStyle(IsReadOnly()) | (own_.password ? wcc::ES_PASSWORD : 0), r, context.parent,
                          nextId(context), own_.maxLength > 0 ? own_.maxLength : 256, 0);
  finishLayout(context, r.bottom);
  return true;
}

bool DLG_ITEM_EDIT_TEXT::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (!isEditChange(event, edit_)) return false;
  // The event is claimed even while updating_ is set; only the notice is held back. The null file
  // means the notice goes out without asking whether the variable exists.
  if (!updating_) NotifyChange(nullptr);
  event.result = 0;
  return true;
}

bool DLG_ITEM_EDIT_TEXT::MoveControls(wcc::WindowHandle window, int x) {
  // The edit never starts left of its own label column: asked for 80 with a column at 120, it goes
  // to 120. The base class gets the adjusted x as well.
  x = std::max(x, controlColumn(parentLayout()));
  if (ui::exists(edit_)) {
    ui::Rect r = ui::rect(edit_);
    // Top and bottom stay as they are; the right edge follows the parent's present layout, so the
    // edit stretches or shrinks with it.
    ui::move(edit_, ui::Rect{x, r.top, parentLayout().right, r.bottom}, true);
  }
  return DLG_ITEM::MoveControls(window, x);
}

bool DLG_ITEM_EDIT_TEXT::LoadValue(const GSF_FILE* file) {
  MarkSource(file, VAR_TYPE_TEXT);
  const char* text = nullptr;
  // A variable that cannot be read is no failure: the edit is disabled and the call still returns
  // true. The text already in the control is left alone.
  if (!file || !file->GetText(GetName(), GetIndex(), &text)) {
    Disable();
    return true;
  }
  // Setting the text makes the edit report a change just as typing does, so the flag has to span
  // the call.
  updating_ = true;
  ui::setText(edit_, text ? text : "");
  updating_ = false;
  return true;
}

bool DLG_ITEM_EDIT_TEXT::StoreValue(GSF_FILE* file) {
  if (own_.password) return true;
  // Cut to 1023 bytes, the same limit NotifyChange has with its buffer, so the file and the host
  // get equally long texts.
  std::string text = ui::text(edit_).substr(0, kTextCapacity - 1);
  return file && file->SetText(GetName(), text.c_str(), GetIndex());
}

bool DLG_ITEM_EDIT_TEXT::NotifyChange(const GSF_FILE* file) {
  const char* stored = nullptr;
  // The stored text itself is not used; reading it only tests that the variable is there.
  if (file && !file->GetText(GetName(), GetIndex(), &stored)) return true;
  char buffer[kTextCapacity];
  std::string text = ui::text(edit_);
  cstl::copyStringBounded(buffer, text.c_str(), sizeof buffer);
  // The copy in buffer has been made by now, so this string can go. explicit_bzero is used because
  // a compiler may drop a plain memset on memory that is not read again.
  if (own_.password) explicit_bzero(text.data(), text.size());
  DLG_ITEM_NOTIFY notice = startNotice(edit_, VAR_TYPE_TEXT);
  // Points into this stack frame, so a host that wants the text after its callback must copy it.
  notice.text = buffer;
  sendNotice(notice);
  // A password lives no longer than the callback.
  if (own_.password) explicit_bzero(buffer, sizeof buffer);
  return true;
}

void DLG_ITEM_EDIT_TEXT::Disable() { ui::enable(edit_, false); }

// --- EditInt --------------------------------------------------------------------------

bool DLG_ITEM_EDIT_INT::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "Spin")) {
    // Lower bound first, then upper, the order in which WriteKeywords puts them back.
    own_.range[0] = reader->ReadInt();
    own_.range[1] = reader->ReadInt();
    own_.spin = true;
  } else if (is(keyword, "WantReturn")) {
    own_.wantReturn = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_EDIT_INT::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return (!own_.spin || items::writeInts(writer, "Spin", own_.range, 2)) &&
         (!own_.wantReturn || items::writeLine(writer, "WantReturn"));
}

bool DLG_ITEM_EDIT_INT::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  CreateLabel(context.parent, context.layout);
  wcc::RECT size = units(50, 12);
  int x = controlColumn(context.layout);
  wcc::RECT r{x, context.layout.top, x + size.right, context.layout.top + size.bottom};
  edit_ = wcc::CreateEdit(editStyle(IsReadOnly()), r, context.parent, nextId(context), 32, 0);
  // The edit takes its control id before the up-down, so a Spin setting shifts the ids of the
  // controls that follow. Without Spin, upDown_ stays zero.
  if (own_.spin) upDown_ = createUpDown(context.parent, edit_, nextId(context));
  finishLayout(context, r.bottom);
  return true;
}

bool DLG_ITEM_EDIT_INT::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (isEditChange(event, edit_)) {
    if (!updating_) NotifyChange(nullptr);
    event.result = 0;
    return true;
  }
  if (!own_.spin || !isDelta(event, upDown_)) return false;
  int v = wcc::GetWindowInteger(edit_);
  // A negative pos counts up. With the default range 0 to 100, a value of 100 gives 101, is
  // clamped to 100 and so changes nothing; a typed 500 drops to 100 on the first click either way.
  // The upper bound is applied last and wins if the two are reversed.
  int next = std::min(std::max(event.pos < 0 ? v + 1 : v - 1, own_.range[0]), own_.range[1]);
  // "%d": a float format would turn 1000000 into "1e+06", which reads back as 1.
  // The new text raises the change notice.
  if (next != v) wcc::SetWindowInteger(edit_, next);
  event.result = 0;
  return true;
}

bool DLG_ITEM_EDIT_INT::MoveControls(wcc::WindowHandle window, int x) {
  x = std::max(x, controlColumn(parentLayout()));
  wcc::RECT size = units(50, 12);
  // The size is worked out anew instead of being read from the window; upDown_ is zero for an item
  // without Spin.
  moveEdit(edit_, upDown_, x, size.right, size.bottom);
  return DLG_ITEM::MoveControls(window, x);
}

bool DLG_ITEM_EDIT_INT::LoadValue(const GSF_FILE* file) {
  MarkSource(file, VAR_TYPE_INT);
  std::int32_t value = 0;
  // As with the text edit, an unreadable variable disables the control and counts as success.
  if (!file || !file->GetInt(GetName(), GetIndex(), &value, 0)) {
    Disable();
    return true;
  }
  updating_ = true;
  wcc::SetWindowInteger(edit_, value);
  updating_ = false;
  return true;
}

bool DLG_ITEM_EDIT_INT::StoreValue(GSF_FILE* file) {
  // The Spin range binds only the up-down: a typed 500 is stored as 500 even with a range of 0 to
  // 100.
  return file && file->SetInt(GetName(), wcc::GetWindowInteger(edit_), GetIndex());
}

bool DLG_ITEM_EDIT_INT::NotifyChange(const GSF_FILE* file) {
  std::int32_t value = 0;
  // With a file, this read decides only whether to send; the number in the notice comes from the
  // edit.
  if (file && !file->GetInt(GetName(), GetIndex(), &value, 0)) return true;
  DLG_ITEM_NOTIFY notice = startNotice(edit_, VAR_TYPE_INT);
  notice.value.integer = wcc::GetWindowInteger(edit_);
  sendNotice(notice);
  return true;
}

void DLG_ITEM_EDIT_INT::Disable() { ui::enable(edit_, false); }

// --- The float edits -----------------------------------------------------------------

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  // With four floats kHasSpin is false, so "Spin" falls through to the refusal at the end,
  // own_.spin stays false and no up-downs are made.
  if (kHasSpin && is(keyword, "Spin")) {
    for (float& v : own_.spinValues) v = static_cast<float>(reader->ReadFloat());
    own_.spin = true;
  } else if (N == 3 && is(keyword, "NoCopyPaste")) {
    // Only the three-float kind gets here, so for the others copyPaste keeps its default and
    // WriteKeywords never writes "NoCopyPaste".
    own_.copyPaste = false;
  } else if (is(keyword, "WantReturn")) {
    own_.wantReturn = true;
  } else {
    return false;
  }
  return true;
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return (!own_.spin || items::writeFloats(writer, "Spin", own_.spinValues, 3)) &&
         (!own_.wantReturn || items::writeLine(writer, "WantReturn")) &&
         (own_.copyPaste || items::writeLine(writer, "NoCopyPaste"));
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::CreateControls(DLG_CREATE_CONTEXT& context) {
  this->parent_ = context.parent;
  this->CreateLabel(context.parent, context.layout);
  wcc::RECT size = units(50, 12);
  // MoveControls steps by this same width, which keeps the spacing equal after a move.
  editWidth_ = size.right;
  int x = this->controlColumn(context.layout);
  for (int i = 0; i < N; ++i) {
    wcc::RECT r{x, context.layout.top, x + size.right, context.layout.top + size.bottom};
    edits_[i] = wcc::CreateEdit(editStyle(this->IsReadOnly()), r, context.parent, nextId(context), 32, 0);
    if (own_.spin) upDowns_[i] = createUpDown(context.parent, edits_[i], nextId(context));
    // Edits stand 5 apart: with a width of 70 and a first x of 100 they start at 100, 175 and 250.
    x += editWidth_ + 5;
  }
  // The edits share one row, so the next item moves down by a single height whatever N is.
  this->finishLayout(context, context.layout.top + size.bottom);
  return true;
}

template <int N, int K, int T>
std::array<float, N> DLG_ITEM_EDIT_FLOATS<N, K, T>::read() const {
  std::array<float, N> values{};
  for (int i = 0; i < N; ++i) values[i] = wcc::GetWindowFloat(edits_[i]);
  return values;
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::get(const GSF_FILE* file, std::array<float, N>* out) const {
  // The file must not be null; callers check first. The branches are if constexpr because each
  // getter takes an array of its own size, and a plain if would have to compile all four for every
  // N.
  if constexpr (N == 1) {
    return file->GetFloat(this->GetName(), this->GetIndex(), &(*out)[0], 0);
  } else if constexpr (N == 2) {
    return file->GetR2DV(this->GetName(), this->GetIndex(), out, 0);
  } else if constexpr (N == 3) {
    return file->GetR3DV(this->GetName(), this->GetIndex(), out, 0);
  } else {
    return file->GetRect(this->GetName(), this->GetIndex(), out, 0);
  }
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::OnMessage(wcc::WindowHandle, ui::Event& event) {
  for (int i = 0; i < N; ++i) {
    if (isEditChange(event, edits_[i])) {
      if (!updating_) NotifyChange(nullptr);
      event.result = 0;
      return true;
    }
    // Up-down i belongs to edit i, so a click changes one component and leaves the others.
    if (own_.spin && isDelta(event, upDowns_[i])) {
      float v = wcc::GetWindowFloat(edits_[i]);
      // With the default 0, 1 and 0.1, a click up from 0.95 gives 1.05, which the next line brings
      // back to 1.
      v = event.pos < 0 ? v + own_.spinValues[2] : v - own_.spinValues[2];
      v = std::min(std::max(v, own_.spinValues[0]), own_.spinValues[1]);
      wcc::SetWindowFloat(edits_[i], v);  // raises the change notice
      event.result = 0;
      return true;
    }
  }
  return false;
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::MoveControls(wcc::WindowHandle window, int x) {
  x = std::max(x, this->controlColumn(this->parentLayout()));
  wcc::RECT size = units(50, 12);
  for (int i = 0; i < N; ++i) {
    moveEdit(edits_[i], upDowns_[i], x, size.right, size.bottom);
    x += editWidth_ + 5;
  }
  return DLG_ITEM::MoveControls(window, x);
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::LoadValue(const GSF_FILE* file) {
  this->MarkSource(file, T);
  std::array<float, N> values{};
  if (!file || !get(file, &values)) {
    Disable();
    return true;
  }
  // Edits are filled one at a time, and a notice sent between two of them would carry new
  // components mixed with old ones, since NotifyChange reads them all.
  updating_ = true;
  for (int i = 0; i < N; ++i) wcc::SetWindowFloat(edits_[i], values[i]);
  updating_ = false;
  return true;
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::StoreValue(GSF_FILE* file) {
  if (!file) return false;
  // All N edits are read and stored in one call, because together they form one element of the
  // variable.
  std::array<float, N> values = read();
  if constexpr (N == 1) {
    return file->SetFloat(this->GetName(), values[0], this->GetIndex());
  } else if constexpr (N == 2) {
    return file->SetR2DV(this->GetName(), values, this->GetIndex());
  } else if constexpr (N == 3) {
    return file->SetR3DV(this->GetName(), values, this->GetIndex());
  } else {
    return file->SetRect(this->GetName(), values, this->GetIndex());
  }
}

template <int N, int K, int T>
bool DLG_ITEM_EDIT_FLOATS<N, K, T>::NotifyChange(const GSF_FILE* file) {
  std::array<float, N> stored{};
  if (file && !get(file, &stored)) return true;
  // The source is the first edit whichever one changed; the notice carries every component, not
  // the changed one.
  DLG_ITEM_NOTIFY notice = this->startNotice(edits_[0], T);
  std::array<float, N> values = read();
  if constexpr (N == 1) {
    // real and floats share a union, so the host must go by valueType to pick the member. For N
    // above 1 only the first N floats are filled in.
    notice.value.real = values[0];
  } else {
    std::copy(values.begin(), values.end(), notice.value.floats);
  }
  this->sendNotice(notice);
  return true;
}

template <int N, int K, int T>
void DLG_ITEM_EDIT_FLOATS<N, K, T>::Disable() {
  for (wcc::WindowHandle edit : edits_) ui::enable(edit, false);
}

// The member bodies are in this source file, so each kind must be instantiated here to link
// elsewhere. Another N needs its line here and in the header's extern list, and its own branch in
// get and StoreValue.
template class DLG_ITEM_EDIT_FLOATS<1, DLG_EDIT_FLOAT, VAR_TYPE_FLOAT>;
template class DLG_ITEM_EDIT_FLOATS<2, DLG_EDIT_FLOAT2, VAR_TYPE_R2DV>;
template class DLG_ITEM_EDIT_FLOATS<3, DLG_EDIT_FLOAT3, VAR_TYPE_R3DV>;
template class DLG_ITEM_EDIT_FLOATS<4, DLG_EDIT_FLOAT4, VAR_TYPE_RECT>;

}  // namespace gsf2
