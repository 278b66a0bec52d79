/*
 * Holds the simpler dialog items: an embedded dialog, a divider, a collapsible group, a button and
 * a check box, along with the store for lines kept as text. ReadKeyword fills own_ and
 * WriteKeywords puts out what is needed to read the same state again. CreateControls makes the
 * windows at context.layout and moves its top down for the next item, so the items must be created
 * in order; the group also changes the parent and the coordinates for those after it. The button
 * and the check box report to the outside through startNotice and sendNotice.
 */
#include "setup/items/static_items.h"

#include <algorithm>
#include <cstring>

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

namespace gsf2 {

namespace ui = platform::ui;

namespace {

// Accepts a null keyword, which the template item below takes as its cue to read the reference;
// for the others it matches nothing.
bool is(const char* keyword, const char* word) { return keyword && cstl::compareNoCase(keyword, word) == 0; }

}  // namespace

// --- Kept lines ------------------------------------------------------------------

bool KEPT_LINES::Keep(const char* keyword, fs::FILE_TEXT_READER* reader) {
  std::string line = keyword;
  // With nothing left on the line the keyword is kept alone. Otherwise the trailing blanks and
  // tabs are cut and one blank joins the two parts.
  std::string rest = reader->PeekChar() ? reader->GetCursor() : "";
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  if (!rest.empty()) line += " " + rest;
  lines.push_back(line);
  return true;
}

bool KEPT_LINES::Write(fs::FILE_TEXT_WRITER* writer) const {
  for (const std::string& line : lines)
    if (!items::writeLine(writer, line.c_str())) return false;
  return true;
}

// --- Template ----------------------------------------------------------------------

bool DLG_ITEM_TEMPLATE::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  // The reference comes without a keyword of its own, so a null keyword is the one case handled
  // here.
  if (keyword) return false;
  char reference[kPathCapacity];
  if (!items::readQuoted(reader, reference, sizeof reference)) return false;
  // The first colon divides file from section: "common.gsf:Colors" gives "common.gsf" and
  // "Colors". Without a colon the whole text is the file.
  const char* colon = std::strchr(reference, ':');
  if (!colon) {
    cstl::copyStringBounded(own_.file, reference, sizeof own_.file);
    return true;
  }
  // Tested before anything is copied, since a bounded copy would shorten the identifier silently.
  // A length equal to the size is refused too, as the terminator needs a place.
  if (std::strlen(colon + 1) >= sizeof own_.section) {
    reader->Print(vel::MSG_ERROR, "Identifier is too long");
    return false;
  }
  std::size_t fileLength = static_cast<std::size_t>(colon - reference);
  std::memcpy(own_.file, reference, fileLength);
  // The copied part ends at the colon, not at a terminator, so one is added.
  own_.file[fileLength] = 0;
  cstl::copyStringBounded(own_.section, colon + 1, sizeof own_.section);
  return true;
}

bool DLG_ITEM_TEMPLATE::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  std::string reference = own_.file;
  // The colon is written only with a section, which makes this the reverse of ReadKeyword.
  if (own_.section[0]) reference += std::string(":") + own_.section;
  return items::writeQuoted(writer, "Template", reference.c_str());
}

// Null is allowed: without a nested dialog the item creates nothing, handles no event, and its
// load, store and notify calls succeed. The header is hidden because the dialog appears inside
// another one.
void DLG_ITEM_TEMPLATE::AttachDialog(DIALOG_SECTION* dialog) {
  nested_ = dialog;
  if (nested_) nested_->SetHideHeader(true);
}

bool DLG_ITEM_TEMPLATE::CreateControls(DLG_CREATE_CONTEXT& context) {
  if (!nested_) return true;
  // The nested dialog works on a copy. Only the top is taken back, so the outer left and right
  // edges stay as they were for the next item.
  wcc::RECT rect = context.layout;
  bool ok = nested_->CreateControls(context.parent, context.nextId, &rect);
  context.layout.top = rect.top;
  return ok;
}

bool DLG_ITEM_TEMPLATE::OnMessage(wcc::WindowHandle window, ui::Event& event) {
  return nested_ && nested_->OnMessage(window, event);
}

bool DLG_ITEM_TEMPLATE::MoveControls(wcc::WindowHandle window, int) {
  if (!nested_) return true;
  // The width has to be set first, because the Size event made up below is what prompts the nested
  // dialog to lay itself out.
  nested_->SetColumnWidth(GetDialog()->GetColumnWidth());
  const wcc::RECT& layout = GetDialog()->GetLayout();
  ui::Event size;
  size.type = ui::EventType::Size;
  size.width = layout.right - layout.left;
  size.height = layout.bottom - layout.top;
  nested_->OnMessage(window, size);
  return true;
}

bool DLG_ITEM_TEMPLATE::LoadValue(const GSF_FILE* file) { return !nested_ || nested_->LoadValues(file, nullptr, -1); }
bool DLG_ITEM_TEMPLATE::StoreValue(GSF_FILE* file) { return !nested_ || nested_->StoreValues(file); }
bool DLG_ITEM_TEMPLATE::NotifyChange(const GSF_FILE* file) { return !nested_ || nested_->NotifyAll(file); }
void DLG_ITEM_TEMPLATE::Disable() {
  if (nested_) nested_->DisableAll();
}

// --- Divider -------------------------------------------------------------------------

bool DLG_ITEM_DIVIDER::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER*) {
  if (is(keyword, "noline")) {
    own_.line = false;
  } else if (is(keyword, "bold")) {
    own_.bold = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_DIVIDER::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  // Each word is written only when its flag differs from the plain state, a thin line and normal
  // text; a failed write gives false.
  return (own_.line || items::writeLine(writer, "noline")) && (!own_.bold || items::writeLine(writer, "bold"));
}

bool DLG_ITEM_DIVIDER::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  char label[kLabelCapacity];
  // "bold" takes the application's second font.
  textWindow_ = wcc::CreateStaticTextIn(own_.bold ? wcc::AppSmallCaptionFont() : wcc::AppUiFont(), wcc::WS_VISIBLE,
                                        context.layout.left, context.layout.top, GetLabel(label), context.parent,
                                        0xFFFF);
  // Without a text window there is nothing to measure, so no line is drawn and the layout does not
  // advance.
  if (!textWindow_) return true;
  ui::Rect text = ui::rect(textWindow_);
  if (own_.line)
    lineWindow_ = wcc::CreateStatic(wcc::WS_VISIBLE, wcc::RECT{text.right, text.bottom - 2, context.layout.right,
                                                              text.bottom},
                                    context.parent, 0xFFFF);
  // The 5 is the gap to the next item: a text 13 high moves the top down by 18.
  context.layout.top += text.height() + 5;
  return true;
}

bool DLG_ITEM_DIVIDER::MoveControls(wcc::WindowHandle window, int x) {
  if (!ui::exists(textWindow_)) return DLG_ITEM::MoveControls(window, x);
  ui::Rect text = ui::rect(textWindow_);
  int left = parentLayout().left;
  // The text keeps its width and only its left edge follows the layout; the line then stretches
  // from the text's end to the new right edge.
  ui::move(textWindow_, ui::Rect{left, text.top, left + text.width(), text.bottom}, true);
  if (ui::exists(lineWindow_))
    ui::move(lineWindow_,
             ui::Rect{left + text.width(), text.bottom - 2, parentLayout().right, text.bottom}, true);
  return DLG_ITEM::MoveControls(window, x);
}

// --- StaticEx ------------------------------------------------------------------------

bool DLG_ITEM_STATIC_EX::CreateControls(DLG_CREATE_CONTEXT& context) {
  DIALOG_SECTION* dialog = GetDialog();
  const wcc::RECT& outer = dialog->GetLayout();
  // A parent other than the host is a group opened by an earlier item of this kind. Starting a new
  // group is what closes that one.
  wcc::WindowHandle earlier = context.parent != dialog->GetHost() ? context.parent : 0;
  if (earlier) {
    // Inside a group the layout counts from the group's own top, so its present value is the
    // height the contents need.
    wcc::StaticExSetExpandedHeight(earlier, context.layout.top);
    ui::Rect r = ui::rect(earlier);
    ui::move(earlier, ui::Rect{r.left, r.top, r.left + (outer.right - outer.left), r.top + context.layout.top}, true);
    // Back to the host's coordinates, which is why the two uses above must come first. A group at
    // 50 with a layout top of 120 ends at 170, and the new one starts at 175.
    context.layout.top = r.top + context.layout.top + 5;
    context.layout.left = outer.left;
    context.layout.right = outer.right;
  }
  wcc::RECT rect{context.layout.left, context.layout.top, context.layout.right, context.layout.top + 20};
  // Created under the host even when an earlier group exists, so groups follow one another and are
  // never nested.
  group_ = wcc::CreateStaticEx(wcc::WS_VISIBLE | wcc::WS_TABSTOP | (IsReadOnly() ? wcc::WS_DISABLED : 0),
                               dialog->GetHost(), context.nextId ? (*context.nextId)++ : 0, &rect, 0);
  parent_ = dialog->GetHost();
  wcc::StaticExSetCollapsedHeight(group_, 20);
  // Only a starting value: the real height is known once the items inside have been created, and
  // is set when the next group begins.
  wcc::StaticExSetExpandedHeight(group_, 20);
  char label[kLabelCapacity];
  if (group_) ui::setText(group_, GetLabel(label));
  if (earlier) wcc::StaticExSetNext(earlier, group_);
  // The items that follow become children of this group until another group takes over.
  if (group_) context.parent = group_;
  // From here on the coordinates are the group's own: edges of 10 and 310 become 0 and 300. The
  // width must be computed before left is cleared. The top of 20 starts the contents below the
  // strip that stays visible when collapsed.
  context.layout.right -= context.layout.left;
  context.layout.left = 0;
  context.layout.top = 20;
  return true;
}

bool DLG_ITEM_STATIC_EX::MoveControls(wcc::WindowHandle, int) {
  if (!ui::exists(group_)) return true;
  const wcc::RECT& outer = GetDialog()->GetLayout();
  ui::Rect r = ui::rect(group_);
  // Only the sides follow the layout. The bottom is kept, so a collapsed group stays collapsed.
  ui::move(group_, ui::Rect{outer.left, r.top, outer.right, r.bottom}, true);
  return true;
}

// --- Button --------------------------------------------------------------------------

bool DLG_ITEM_BUTTON::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER*) {
  if (!is(keyword, "ActivateGame")) return false;
  own_.activateGame = true;
  return true;
}

bool DLG_ITEM_BUTTON::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return !own_.activateGame || items::writeLine(writer, "ActivateGame");
}

bool DLG_ITEM_BUTTON::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  char label[kLabelCapacity];
  const char* caption = GetLabel(label);
  ui::Size extent = ui::measureText(wcc::AppUiFont(), caption);
  // The button is sized by its caption: a text of 60 by 13 gives a button of 90 by 23.
  wcc::RECT r{context.layout.left, context.layout.top, context.layout.left + extent.width + 30,
              context.layout.top + extent.height + 10};
  button_ = wcc::CreateButton(wcc::WS_VISIBLE | wcc::WS_TABSTOP | (IsReadOnly() ? wcc::WS_DISABLED : 0), r,
                              context.parent, context.nextId ? (*context.nextId)++ : 0, caption);
  finishLayout(context, r.bottom);
  return true;
}

bool DLG_ITEM_BUTTON::OnMessage(wcc::WindowHandle, ui::Event& event) {
  // Commands of other controls come through here as well, so the source must be this button.
  if (event.type != ui::EventType::Command || !button_ || event.source != button_) return false;
  DLG_ITEM_NOTIFY notice = startNotice(button_, 0);
  // The notice carries no value, unlike the check box's; this field is all that is set before it
  // is sent.
  notice.runTime = 1;
  sendNotice(notice);
  event.result = 0;
  return true;
}

void DLG_ITEM_BUTTON::Disable() { ui::enable(button_, false); }

// --- CheckBox ------------------------------------------------------------------------

bool DLG_ITEM_CHECK_BOX::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER*) {
  if (!is(keyword, "TriState")) return false;
  own_.triState = true;
  return true;
}

bool DLG_ITEM_CHECK_BOX::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return !own_.triState || items::writeLine(writer, "TriState");
}

bool DLG_ITEM_CHECK_BOX::CreateControls(DLG_CREATE_CONTEXT& context) {
  parent_ = context.parent;
  char label[kLabelCapacity];
  const char* caption = GetLabel(label);
  ui::Size extent = ui::measureText(wcc::AppUiFont(), caption);
  wcc::RECT r{context.layout.left, context.layout.top, std::min(extent.width + 20, context.layout.right),
              context.layout.top + extent.height};
  box_ = wcc::CreateCheckBox(wcc::WS_VISIBLE | wcc::WS_TABSTOP | (IsReadOnly() ? wcc::WS_DISABLED : 0), r,
                             context.parent, context.nextId ? (*context.nextId)++ : 0, caption);
  if (own_.triState) wcc::CheckBoxSetThreeState(box_, true);
  finishLayout(context, r.bottom);
  return true;
}

bool DLG_ITEM_CHECK_BOX::OnMessage(wcc::WindowHandle, ui::Event& event) {
  if (event.type != ui::EventType::Command || event.code != ui::Code::Clicked || !box_ || event.source != box_)
    return false;
  // Null means that the user made the change: NotifyChange then skips its look into a file and the
  // notice is sent in any case.
  NotifyChange(nullptr);
  event.result = 0;
  return true;
}

bool DLG_ITEM_CHECK_BOX::LoadValue(const GSF_FILE* file) {
  std::uint8_t value = 0;
  // A variable the file does not have leaves the box disabled, and the load still counts as done.
  if (!file || !file->GetBool(GetName(), GetIndex(), &value)) {
    Disable();
    return true;
  }
  wcc::ButtonSetCheck(box_, value != 0);
  return true;
}

bool DLG_ITEM_CHECK_BOX::StoreValue(GSF_FILE* file) {
  // Any state other than unchecked is stored as 1. Without a file this fails, whereas LoadValue
  // succeeds.
  return file && file->SetBool(GetName(), wcc::ButtonGetCheck(box_) ? 1 : 0, GetIndex());
}

bool DLG_ITEM_CHECK_BOX::NotifyChange(const GSF_FILE* file) {
  std::uint8_t value = 0;
  // With a file, the notice goes out only if the variable is in it. The value read here serves
  // just as that test; the one sent is the box's own state.
  if (file && !file->GetBool(GetName(), GetIndex(), &value)) return true;
  DLG_ITEM_NOTIFY notice = startNotice(box_, VAR_TYPE_BOOL);
  notice.value.boolean = wcc::ButtonGetCheck(box_) ? 1 : 0;
  sendNotice(notice);
  return true;
}

void DLG_ITEM_CHECK_BOX::Disable() { ui::enable(box_, false); }

}  // namespace gsf2
