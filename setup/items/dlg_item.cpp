/*
 * Gives dialog items their common half: the shared text block, the label and its place, and the
 * notices to the dialog. Read and Write handle the shared keywords and pass the rest to the hooks
 * ReadKeyword and WriteKeywords, whose versions here add nothing. For the panel, CreateLabel comes
 * first, because it measures the label width that controlColumn and MoveControls use; finishLayout
 * follows once an item's bottom is known and opens the next row. MarkSource then shows on the
 * label whether a file has the value.
 */
#include "setup/items/dlg_item.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_file.h"
#include "setup/items/dialog_section.h"
#include "setup/items/item_io.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/static_ex.h"
#include "setup/toolkit/window_helpers.h"

namespace gsf2 {

namespace ui = platform::ui;

namespace {

// The position is the kind's number, as DlgItemKeyword indexes the table by kind: 7 gives EditInt.
// A new kind must therefore take the place its number says.
constexpr const char* kKeywords[] = {
    "Template",   "Divider",    "StaticEx",       "RadioButton",    "Button",    "CheckBox",  "EditText",  "EditInt",
    "EditFloat",  "EditFloat2", "EditFloat3",     "EditFloat4",     "EditFileBrowse", "EditPathBrowse", "EditColor",
    "ComboText",  "ComboList",  "Slider",         "Spline",         "WndPicker", "Progress",  "Picture"};

constexpr int kBlockKeywordCapacity = 32;

void copyBounded(char* out, int size, const char* text) { cstl::copyStringBounded(out, text ? text : "", size); }

bool needsNoVariable(int kind) {
  return kind == DLG_TEMPLATE || kind == DLG_DIVIDER || kind == DLG_STATIC_EX || kind == DLG_BUTTON;
}

// CreateLabel adds the indent on the left and labelSpan takes it off the width, so the label ends
// where the controls begin. With layout.left 5, a label width of 90 and a column of 150, it runs
// from 10 to 155, which is also what controlColumn returns.
constexpr int kLabelIndent = 5;

// A label runs from its indent to the control column, the wider of its own
// width and the dialog's column.
int labelSpan(int labelWidth, int column) { return std::max(labelWidth, column) - kLabelIndent; }

}  // namespace

const char* DlgItemKeyword(int kind) {
  return kind >= 0 && kind < static_cast<int>(std::size(kKeywords)) ? kKeywords[kind] : nullptr;
}

DLG_ITEM::DLG_ITEM(DIALOG_SECTION* dialog, const char* name, int index, int count)
    : dialog_(dialog), count_(count), index_(index) {
  copyBounded(name_, sizeof name_, name);
}

// The raw text is copied, not the resolved label, so elements without a text still show their own
// name and index.
void DLG_ITEM::copyElementFrom(const DLG_ITEM& source) {
  readOnly_ = source.readOnly_;
  count_ = source.count_;
  minOffset_ = source.minOffset_;
  runTime_ = source.runTime_;
  xPos_ = source.xPos_;
  yPos_ = source.yPos_;
  copyBounded(text_, sizeof text_, source.text_);
  copyBounded(comments_, sizeof comments_, source.comments_);
}

// Here the resolved label becomes the copy's text: element 2 of speed, having no text, passes on
// "speed[2]", whatever the copy's own name is.
void DLG_ITEM::copySharedInto(DLG_ITEM* copy) const {
  char label[kLabelCapacity];
  copy->SetText(GetLabel(label));
  copyBounded(copy->comments_, sizeof copy->comments_, comments_);
  copy->minOffset_ = minOffset_;
  copy->readOnly_ = readOnly_;
  copy->runTime_ = runTime_;
}

bool DLG_ITEM::ReadKeyword(const char*, fs::FILE_TEXT_READER*) { return false; }
bool DLG_ITEM::WriteKeywords(fs::FILE_TEXT_WRITER*) { return true; }

bool DLG_ITEM::Read(fs::FILE_TEXT_READER* reader) {
  int kind = GetKind();
  if (!needsNoVariable(kind) && name_[0] == 0) {
    reader->Print(vel::MSG_ERROR, "Dialog item requires variable name");
    return false;
  }
  // Templates skip the shared block and get a null keyword, which their ReadKeyword has to accept.
  if (kind == DLG_TEMPLATE) return ReadKeyword(nullptr, reader);
  if (reader->PeekChar() == '"' && !items::readQuoted(reader, text_, sizeof text_)) return false;
  if (reader->PeekChar() == 0) return true;
  if (!reader->ExpectChar('{')) return false;
  for (;;) {
    if (!reader->ReadLine(true)) {
      reader->Print(vel::MSG_ERROR, "} expected, end of file received");
      return false;
    }
    if (reader->PeekChar() == '}') return true;
    char keyword[kBlockKeywordCapacity];
    if (!reader->ReadKeyword(keyword, sizeof keyword)) return false;
    if (cstl::compareNoCase(keyword, "xPos") == 0) {
      xPos_ = reader->ReadInt();
    } else if (cstl::compareNoCase(keyword, "yPos") == 0) {
      yPos_ = reader->ReadInt();
    } else if (cstl::compareNoCase(keyword, "Comments") == 0) {
      items::readQuoted(reader, comments_, sizeof comments_);
    } else if (cstl::compareNoCase(keyword, "Text") == 0) {
      items::readQuoted(reader, text_, sizeof text_);
    } else if (cstl::compareNoCase(keyword, "MinOffset") == 0) {
      minOffset_ = reader->ReadInt();
    } else if (cstl::compareNoCase(keyword, "ReadOnly") == 0) {
      readOnly_ = 1;
    } else if (cstl::compareNoCase(keyword, "RunTime") == 0) {
      runTime_ = 1;
    } else if (!ReadKeyword(keyword, reader)) {
      reader->Print(vel::MSG_ERROR, "Keyword \"", keyword, "\" not found");
      return false;
    }
  }
}

bool DLG_ITEM::Write(fs::FILE_TEXT_WRITER* writer) {
  // Element 0 stands for its whole array, written with the length as in speed[3]; the other
  // elements report success and write nothing, since reading creates them again.
  if (index_ != -1 && index_ != 0) return true;
  int kind = GetKind();
  if (kind == DLG_TEMPLATE) return WriteKeywords(writer);
  // This check also guards the next step, as DlgItemKeyword returns null outside the table and a
  // std::string cannot be built from null.
  if (kind < 1 || kind > DLG_PICTURE) {
    writer->Print(vel::MSG_ERROR, "Undefined dialog item type");
    return false;
  }
  std::string line = DlgItemKeyword(kind);
  if (name_[0]) line += std::string(" ") + name_;
  if (index_ == 0) line += "[" + std::to_string(count_) + "]";
  line += " {";
  if (!items::writeLine(writer, line.c_str()) || !writer->IncreaseIndent(3)) return false;
  bool ok = (xPos_ == -1 || items::writeInts(writer, "xPos     ", &xPos_, 1)) &&
            (yPos_ == -1 || items::writeInts(writer, "yPos     ", &yPos_, 1)) &&
            (minOffset_ == 0 || items::writeInts(writer, "MinOffset", &minOffset_, 1)) &&
            (!readOnly_ || items::writeLine(writer, "ReadOnly")) && (!runTime_ || items::writeLine(writer, "RunTime")) &&
            (!text_[0] || items::writeQuoted(writer, "Text     ", text_)) &&
            (!comments_[0] || items::writeQuoted(writer, "Comments ", comments_));
  if (!ok || !WriteKeywords(writer)) return false;
  return writer->DecreaseIndent(3) && items::writeLine(writer, "}");
}

// The result points into either the item's text or the caller's buffer, so it must not outlive
// them.
const char* DLG_ITEM::GetLabel(char (&buffer)[kLabelCapacity]) const {
  if (text_[0]) return text_;
  if (index_ == -1) {
    copyBounded(buffer, kLabelCapacity, name_);
  } else {
    std::string label = std::string(name_) + "[" + std::to_string(index_) + "]";
    copyBounded(buffer, kLabelCapacity, label.c_str());
  }
  return buffer;
}

void DLG_ITEM::SetText(const char* text) { copyBounded(text_, sizeof text_, text); }

// --- Controls ----------------------------------------------------------------

bool DLG_ITEM::CreateControls(DLG_CREATE_CONTEXT&) { return true; }
bool DLG_ITEM::OnMessage(wcc::WindowHandle, ui::Event&) { return false; }
bool DLG_ITEM::LoadValue(const GSF_FILE*) { return true; }
bool DLG_ITEM::StoreValue(GSF_FILE*) { return true; }
bool DLG_ITEM::NotifyChange(const GSF_FILE*) { return true; }

// Only the label is resized here, and both arguments are unused: the right edge comes from the
// dialog's current column width.
bool DLG_ITEM::MoveControls(wcc::WindowHandle, int) {
  if (!ui::exists(labelWindow_)) return true;
  ui::Rect r = ui::rect(labelWindow_);
  int right = r.left + labelSpan(labelWidth_, dialog_->GetColumnWidth());
  ui::move(labelWindow_, ui::Rect{r.left, r.top, right, r.bottom}, true);
  return true;
}

bool DLG_ITEM::CreateLabel(wcc::WindowHandle window, const wcc::RECT& layout) {
  if (labelWindow_) return false;
  char label[kLabelCapacity];
  const char* text = GetLabel(label);
  labelWindow_ = wcc::CreateStaticText(wcc::WS_VISIBLE, layout.left + kLabelIndent, layout.top, text, window, 0xFFFF);
  // A MinOffset of 1 or more replaces the measured width. Otherwise text 85 pixels wide gives 90,
  // indent included.
  labelWidth_ = minOffset_ >= 1 ? minOffset_ : ui::measureText(wcc::AppUiFont(), text).width + kLabelIndent;
  if (ui::exists(labelWindow_)) {
    ui::Rect r = ui::rect(labelWindow_);
    int right = r.left + labelSpan(labelWidth_, dialog_->GetColumnWidth());
    ui::move(labelWindow_, ui::Rect{r.left, r.top, right, r.bottom}, false);
  }
  return true;
}

void DLG_ITEM::MarkSource(const GSF_FILE* file, int type) {
  if (!labelWindow_) return;
  // A variable found in no section, or no file at all, disables the label; the enable further down
  // undoes that on a later load.
  const GSF_SECTION_ENTRY* entry = file ? file->FindSectionOf(name_, type, index_) : nullptr;
  if (!entry) {
    ui::enable(labelWindow_, false);
    return;
  }
  ui::enable(labelWindow_, true);
  // A second load must not mark the label again.
  if (!entry->inherited || inherited_) return;
  inherited_ = 1;
  // Cut to 253 bytes so that the two of the prefix bring it to 255 at most.
  std::string text = ui::text(labelWindow_).substr(0, 253);
  ui::setText(labelWindow_, "* " + text);
}

int DLG_ITEM::controlColumn(const wcc::RECT& layout) const {
  return layout.left + std::max(labelWidth_, dialog_->GetColumnWidth());
}

wcc::RECT DLG_ITEM::parentLayout() const {
  wcc::RECT layout = dialog_->GetLayout();
  if (!parent_ || parent_ == dialog_->GetHost() || !ui::exists(parent_)) return layout;
  // Inside a group, positions count from the group's own left edge. A layout from 5 to 395 in a
  // group at 5 becomes 0 to 390; top and bottom are left as they were.
  int shift = ui::rect(parent_).left;
  layout.left = std::max(layout.left - shift, 0);
  layout.right -= shift;
  return layout;
}

void DLG_ITEM::finishLayout(DLG_CREATE_CONTEXT& context, int bottom) const {
  context.layout.top = bottom + 5;
  if (context.parent == dialog_->GetHost()) return;
  // In a group, the next row's top is also the height needed so far, so the group is resized to it
  // after the item: a bottom of 40 makes it 45 high.
  wcc::StaticExSetExpandedHeight(context.parent, context.layout.top);
  ui::Rect r = ui::rect(context.parent);
  const wcc::RECT& outer = dialog_->GetLayout();
  ui::move(context.parent, ui::Rect{r.left, r.top, r.left + (outer.right - outer.left), r.top + context.layout.top},
           true);
}

// Fills in what identifies the item. A source window that does not exist gives id 0, and the index
// is -1 for a plain variable.
DLG_ITEM_NOTIFY DLG_ITEM::startNotice(wcc::WindowHandle source, int type) const {
  DLG_ITEM_NOTIFY notice;
  notice.source = source;
  notice.sourceId = static_cast<std::uint32_t>(ui::exists(source) ? ui::idOf(source) : 0);
  notice.valueType = type;
  copyBounded(notice.variableName, sizeof notice.variableName, name_);
  notice.elementIndex = index_;
  notice.runTime = runTime_;
  return notice;
}

void DLG_ITEM::sendNotice(const DLG_ITEM_NOTIFY& notice) const { dialog_->Notify(notice); }

}  // namespace gsf2
