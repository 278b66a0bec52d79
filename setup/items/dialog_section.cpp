/*
 * Holds an editing panel as a list of items: parses it from a setup file, writes it back, copies
 * it, and runs its controls in a host window. Read takes the section's own keywords and hands the
 * others to readItem, which builds items and array elements. CreateControls stores the host and
 * layout that resizing and dragging work from, so it comes before them. The column width is shared
 * state: the header's divider sets it and the items size their labels against it. Events and
 * values pass through the items in order.
 */
#include "setup/items/dialog_section.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_document.h"
#include "setup/items/dlg_item.h"
#include "setup/items/item_factory.h"
#include "setup/items/item_io.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/controls.h"

namespace gsf2 {

namespace ui = platform::ui;

namespace {

constexpr int kWordCapacity = 128;
constexpr int kHeaderHeight = 20;
constexpr int kValueColumnWidth = 12000;

}  // namespace

DIALOG_SECTION::DIALOG_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader)
    : GSF_SECTION(owner, name, reader) {
  if (reader) SetSourcePath(reader->GetFileName());
}

void DIALOG_SECTION::SetSourcePath(const char* path) {
  cstl::copyStringBounded(sourcePath_, path ? path : "", kPathCapacity);
}

DIALOG_SECTION::~DIALOG_SECTION() {
  // The header may outlive the section in its host.
  if (ui::exists(header_) && ui::sinkOf(header_) == &tracker_) ui::setSink(header_, nullptr);
  for (int i = 0; i < items_.count(); ++i) delete GetItem(i);
}

void DIALOG_SECTION::Register() {
  GSF_DOCUMENT::SetDialogReader(
      [](GSF_OWNER* owner, fs::FILE_TEXT_READER* reader) -> GSF_SECTION* { return Read(owner, reader); });
}

DLG_ITEM* DIALOG_SECTION::GetItem(int position) const {
  return position >= 0 && position < items_.count() ? static_cast<DLG_ITEM*>(items_.at(position)) : nullptr;
}

// On false the caller still owns the item and must delete it, as readItem and CopyTo do after a
// failed push.
bool DIALOG_SECTION::AddItem(DLG_ITEM* item) { return item && items_.push(item); }

DIALOG_SECTION* DIALOG_SECTION::Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader) {
  char name[kNameCapacity];
  if (!readName(reader, name)) return nullptr;
  auto* section = new (std::nothrow) DIALOG_SECTION(owner, name, reader);
  if (!section) return nullptr;
  // One keyword per line. Leaving the loop by break means failure: the section is deleted together
  // with the items it already holds.
  for (;;) {
    BodyLine line = nextBodyLine(reader);
    if (line == kBodyEnd) return section;
    if (line == kBodyFailed) break;
    char word[kWordCapacity];
    if (!reader->ReadKeyword(word, sizeof word)) break;
    if (cstl::compareNoCase(word, "Title") == 0 || cstl::compareNoCase(word, "Handler") == 0) {
      char* field = cstl::compareNoCase(word, "Title") == 0 ? section->title_ : section->handler_;
      if (reader->PeekChar() != '"') {
        reader->Print(vel::MSG_ERROR, "E0424 String expected");
        break;
      }
      if (!items::readQuoted(reader, field, kTextCapacity)) break;
    } else if (cstl::compareNoCase(word, "HideInherit") == 0) {
      section->hideInherit_ = 1;
    } else if (cstl::compareNoCase(word, "HideHeader") == 0) {
      section->hideHeader_ = 1;
    } else if (cstl::compareNoCase(word, "DefaultOffset") == 0) {
      section->keyColumnWidth_ = reader->ReadInt();
    } else if (!section->readItem(word, reader)) {
      break;
    }
  }
  delete section;
  return nullptr;
}

// Reads one item after its keyword. A quote or brace next means the item has no variable;
// otherwise a name follows, with an optional length in brackets. Index and count stay -1 for a
// plain variable, while speed[3] gives index 0 and count 3, and the last loop adds elements 1 and
// 2.
bool DIALOG_SECTION::readItem(const char* keyword, fs::FILE_TEXT_READER* reader) {
  char name[kNameCapacity] = {};
  int index = -1;
  int count = -1;
  char next = reader->PeekChar();
  if (next != '"' && next != '{') {
    if (!reader->ReadKeyword(name, sizeof name)) {
      reader->Print(vel::MSG_ERROR, "E0424 Variable name expected");
      return false;
    }
    if (reader->PeekChar() == '[') {
      reader->ReadChar();
      int n = reader->ReadInt();
      if (n <= 0 || reader->PeekChar() != ']') {
        reader->Print(vel::MSG_ERROR, "E0424 Array length is invalid or -1 expected");
        return false;
      }
      reader->ReadChar();
      index = 0;
      count = n;
    }
  }
  DLG_ITEM* item = items::CreateItem(keyword, this, name, index, count);
  if (!item) {
    reader->Print(vel::MSG_ERROR, "E0424 Undefined keyword");
    return false;
  }
  // Until its push succeeds the item belongs to this method, so a failure before that deletes it;
  // afterwards the section's destructor does.
  if (!item->Read(reader)) {
    delete item;
    return false;
  }
  if (!items_.push(item)) {
    delete item;
    reader->Print(vel::MSG_ERROR, "Too many dialog items");
    return false;
  }
  // Kinds without element copies (templates, splines) stay one item that
  // writes its count back.
  for (int i = 1; i < count; ++i) {
    DLG_ITEM* copy = item->CloneElement(i);
    if (!copy) break;
    if (!items_.push(copy)) {
      delete copy;
      reader->Print(vel::MSG_ERROR, "Too many dialog items");
      return false;
    }
  }
  return true;
}

bool DIALOG_SECTION::Write(fs::FILE_TEXT_WRITER* writer) {
  if (!writer) return false;
  bool ok = writeDotLine(writer, ".Dialog") && (!title_[0] || items::writeQuoted(writer, "Title", title_)) &&
            (!handler_[0] || items::writeQuoted(writer, "Handler", handler_)) &&
            (!hideInherit_ || items::writeLine(writer, "HideInherit")) &&
            (!hideHeader_ || items::writeLine(writer, "HideHeader")) &&
            (keyColumnWidth_ == 0 || items::writeInts(writer, "DefaultOffset", &keyColumnWidth_, 1));
  for (int i = 0; ok && i < items_.count(); ++i) ok = GetItem(i)->Write(writer);
  // A failed item leaves its block open: the section closes anyway.
  while (writer->GetIndent() > 0) writer->DecreaseIndent(writer->GetIndent());
  bool end = writer->Write("\n.End // Dialog section\n");
  return ok && end;
}

// Copies are appended to whatever items the other already holds. After a failure those appended so
// far stay there, owned by the other section.
bool DIALOG_SECTION::CopyTo(DIALOG_SECTION* other) const {
  if (!other) return false;
  other->hideInherit_ = hideInherit_;
  other->hideHeader_ = hideHeader_;
  cstl::copyStringBounded(other->title_, title_, kTextCapacity);
  cstl::copyStringBounded(other->handler_, handler_, kTextCapacity);
  other->SetSourcePath(sourcePath_);
  for (int i = 0; i < items_.count(); ++i) {
    DLG_ITEM* copy = GetItem(i)->CloneInto(other);
    if (!copy) return false;
    if (!other->items_.push(copy)) {
      delete copy;
      return false;
    }
  }
  return true;
}

// With a null reader the constructor leaves the source path empty, and CopyTo then fills it in. A
// copy that fails halfway is deleted with its items, so the caller gets a whole section or null.
DIALOG_SECTION* DIALOG_SECTION::Clone() const {
  auto* copy = new (std::nothrow) DIALOG_SECTION(GetOwner(), GetName(), nullptr);
  if (copy && !CopyTo(copy)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// --- Showing the panel ---------------------------------------------------------

bool DIALOG_SECTION::CreateControls(wcc::WindowHandle host, int* nextId, wcc::RECT* rect) {
  // Set before the items are created, since DLG_ITEM::parentLayout and finishLayout compare a
  // parent window with the host and read layout_.
  host_ = host;
  wcc::RECT outer;
  if (rect) {
    outer = *rect;
  } else {
    ui::Rect c = ui::clientRect(host);
    outer = wcc::RECT{c.left, c.top, c.right, c.bottom};
  }
  layout_ = wcc::RECT{outer.left + 5, outer.top + 5, outer.right - 5, outer.bottom - 5};
  keyColumnWidth_ = kDefaultColumnWidth;
  if (title_[0]) ui::setText(host, title_);
  if (!hideHeader_) {
    ui::CreateSpec spec;
    spec.kind = ui::Kind::Container;
    spec.parent = host;
    spec.rect = ui::Rect{outer.left, outer.top, outer.right, outer.top + kHeaderHeight};
    spec.id = nextId ? (*nextId)++ : 0;
    spec.className = "SysHeader32";
    spec.sink = &tracker_;
    header_ = ui::create(spec);
    if (header_) {
      // The ids 1 and 2 belong to the header's own children; placeValueTitle finds the second
      // title by its 2.
      wcc::CreateStaticText(wcc::WS_VISIBLE, 2, 2, "Key name", header_, 1);
      wcc::CreateStaticText(wcc::WS_VISIBLE, keyColumnWidth_ + 2, 2, "Value", header_, 2);
    }
    layout_.top = outer.top + kHeaderHeight + 5;
  }
  DLG_CREATE_CONTEXT context{host, nextId, layout_};
  for (int i = 0; i < items_.count(); ++i)
    if (!GetItem(i)->CreateControls(context)) return false;
  // The last items may sit in a group, whose rows count from its top.
  if (rect) rect->top = context.parent == host ? context.layout.top : ui::rect(context.parent).bottom;
  return true;
}

// With perItemColumn set, x is ignored and each item gets the wider of its label and the column:
// for a column of 150, a label of 180 gives 180 and one of 90 gives 150.
void DIALOG_SECTION::moveItems(int x, bool perItemColumn) {
  for (int i = 0; i < items_.count(); ++i) {
    DLG_ITEM* item = GetItem(i);
    item->MoveControls(host_, perItemColumn ? std::max(item->GetLabelWidth(), keyColumnWidth_) : x);
  }
  if (host_) ui::invalidate(host_);
}

void DIALOG_SECTION::HeaderDragEnded(int column, int width) {
  if (!header_ || column != 0) return;
  // Stored before the items move, because DLG_ITEM::MoveControls reads the column width back from
  // the dialog to size its label.
  keyColumnWidth_ = width;
  placeValueTitle(width);
  moveItems(layout_.left + width, false);
}

// Moves the title alone and leaves keyColumnWidth_ as it is, which lets a drag preview its
// position and still be undone.
void DIALOG_SECTION::placeValueTitle(int width) {
  if (ui::Widget value = ui::findChild(header_, 2)) {
    ui::Rect r = ui::rect(value);
    ui::move(value, ui::Rect{width + 2, r.top, width + 2 + r.width(), r.bottom}, true);
  }
}

// A press near the divider starts a drag, moves only shift the value title, and the release
// commits the width through HeaderDragEnded. With a column of 150, presses from 146 to 154 count.
bool DIALOG_SECTION::HeaderTracker::onEvent(ui::Widget self, ui::Event& event) {
  constexpr int kGrip = 4;  // pixels either side of the divider that take a press
  // Keeps the divider inside the header. The inner max matters because std::clamp needs an upper
  // bound that is not below the lower one.
  int width = std::clamp(event.x, 0, std::max(ui::clientRect(self).width(), 0));
  switch (event.type) {
    case ui::EventType::ButtonDown:
      if (event.button != 0 || std::abs(event.x - section_.keyColumnWidth_) > kGrip) return false;
      dragging_ = true;
      return true;
    case ui::EventType::MouseMove:
      if (!dragging_) return false;
      section_.placeValueTitle(width);
      return true;
    case ui::EventType::ButtonUp:
      if (!dragging_ || event.button != 0) return false;
      dragging_ = false;
      section_.HeaderDragEnded(0, width);
      return true;
    case ui::EventType::KillFocus:
      // The drag was lost: the column keeps its width.
      if (dragging_) section_.placeValueTitle(section_.keyColumnWidth_);
      dragging_ = false;
      return false;
    default:
      return false;
  }
}

bool DIALOG_SECTION::OnMessage(wcc::WindowHandle host, ui::Event& event) {
  // The host's resize ends here: the items are moved but do not get the event themselves, and a
  // minimized host keeps its last layout.
  if (event.type == ui::EventType::Size && host == host_) {
    if (event.sizeType == ui::kMinimized) return false;
    layout_.right = event.width - 5;
    if (header_) {
      ui::Rect r = ui::rect(header_);
      ui::move(header_, ui::Rect{r.left, r.top, r.left + (layout_.right - layout_.left), r.top + 17}, true);
    }
    moveItems(0, true);
    return false;
  }
  for (int i = 0; i < items_.count(); ++i)
    if (GetItem(i)->OnMessage(host, event)) return true;
  return false;
}

bool DIALOG_SECTION::LoadValues(const GSF_FILE* file, const char* name, int index) {
  bool loaded = false;
  for (int i = 0; i < items_.count(); ++i) {
    DLG_ITEM* item = GetItem(i);
    if (item->IsRunTime()) continue;
    // Done before the name filter, so read-only items are disabled even when a different variable
    // is being loaded.
    if (item->IsReadOnly()) item->Disable();
    // Without a name each remaining item loads. With one, both name and index must match, -1 being
    // the index of a plain variable; templates pass regardless.
    if (item->GetKind() != DLG_TEMPLATE && name &&
        (cstl::compareNoCase(item->GetName(), name) != 0 || item->GetIndex() != index))
      continue;
    if (!item->LoadValue(file)) return false;
    loaded = true;
  }
  return loaded;
}

bool DIALOG_SECTION::StoreValues(GSF_FILE* file) {
  for (int i = 0; i < items_.count(); ++i) GetItem(i)->StoreValue(file);
  return true;
}

void DIALOG_SECTION::DisableAll() {
  for (int i = 0; i < items_.count(); ++i) GetItem(i)->Disable();
}

bool DIALOG_SECTION::NotifyAll(const GSF_FILE* file) {
  bool all = true;
  // The call stands left of && so that each item is told even after another has returned false.
  for (int i = 0; i < items_.count(); ++i) all = GetItem(i)->NotifyChange(file) && all;
  return all;
}

void DIALOG_SECTION::SetNotify(DLG_NOTIFY_CALLBACK callback) { notify_ = std::move(callback); }

void DIALOG_SECTION::Notify(const DLG_ITEM_NOTIFY& notice) const {
  if (notify_) notify_(notice);
}

}  // namespace gsf2
