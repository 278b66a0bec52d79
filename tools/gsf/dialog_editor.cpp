/*
 * Opens one dialog section of a settings document in a window, prints each change the user makes,
 * and on OK writes back the documents whose text changed. Load must succeed before Run: it finds
 * the dialog, gathers the Setup sections that the document and its includes contribute, and
 * attaches copies of the templates the dialog uses. Run shows the window, fills the controls from
 * that set and waits. OK leads to save, which stores the controls' values and compares each source
 * document's text before and after.
 */
#include "tools/gsf/dialog_editor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <strings.h>

#include "core/log/log_level.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/text/file_text_writer.h"
#include "platform/ui/ui.h"
#include "setup/format/header_section.h"
#include "setup/format/referenced_path.h"
#include "setup/format/setup_section.h"
#include "setup/items/dialog_host.h"
#include "setup/items/dlg_item.h"
#include "setup/items/edit_items.h"
#include "setup/items/static_items.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/controls.h"
#include "tools/gsf/settings.h"

namespace gsf_tool {

namespace ui = platform::ui;

namespace {

constexpr int kWidth = 640;
constexpr int kButtonRow = 40;

// The document's text as its save would write it; empty when it cannot be written.
std::string textOf(gsf2::GSF_DOCUMENT* document) {
  auto* stream = new fs::FILE_STREAM_MEM_WRITE(4096);
  auto* writer = new fs::FILE_TEXT_WRITER(document->GetPath(), stream, &Messages());
  bool ok = document->Write(writer);
  std::string bytes(ok ? stream->GetFileSize() : 0, '\0');
  // The bytes are copied out before the writer is closed; neither the stream nor the writer is
  // touched after that.
  if (!bytes.empty()) stream->FillMemoryPtr(bytes.data(), bytes.size());
  writer->Close();
  return bytes;
}

void appendNumber(std::string* out, float value) {
  char text[32];
  // to_chars gives the shortest text that reads back as the same float, whatever the locale: 0.1f
  // becomes 0.1. It adds no terminator, hence the end pointer below.
  std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  out->append(" ");
  out->append(text, r.ptr);
}

bool isDialog(const gsf2::GSF_SECTION* section) { return section->GetKind() == gsf2::GSF_SECTION_DIALOG; }

}  // namespace

// Builds one line per change: element 2 of an integer variable "size" set to 7 gives "changed
// size[2] int 7". A negative index means the variable is no array element. With hidden set, a
// text's content is left out, so passwords don't reach the output.
std::string FormatNotice(const gsf2::DLG_ITEM_NOTIFY& notice, bool hidden) {
  std::string line = std::string("changed ") + notice.variableName;
  if (notice.elementIndex >= 0) line += "[" + std::to_string(notice.elementIndex) + "]";
  const gsf2::DLG_ITEM_NOTIFY::Value& v = notice.value;
  switch (notice.valueType) {
    case gsf2::VAR_TYPE_BOOL: line += " bool " + std::to_string(v.boolean); break;
    case gsf2::VAR_TYPE_INT: line += " int " + std::to_string(v.integer); break;
    case gsf2::VAR_TYPE_FLOAT:
      line += " float";
      appendNumber(&line, v.real);
      break;
    case gsf2::VAR_TYPE_TEXT:
      line += hidden ? std::string(" text (hidden)") : " text \"" + std::string(notice.text ? notice.text : "") + "\"";
      break;
    case gsf2::VAR_TYPE_ARGB: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", v.argb);
      line += std::string(" argb ") + hex;
      break;
    }
    case gsf2::VAR_TYPE_R2DV:
    case gsf2::VAR_TYPE_R3DV:
    case gsf2::VAR_TYPE_RECT: {
      // The number of floats to print: 2, 3 or 4 for the rectangle.
      int n = notice.valueType == gsf2::VAR_TYPE_R2DV ? 2 : notice.valueType == gsf2::VAR_TYPE_R3DV ? 3 : 4;
      line += n == 2 ? " r2dv" : n == 3 ? " r3dv" : " rect";
      for (int i = 0; i < n; ++i) appendNumber(&line, v.floats[i]);
      break;
    }
    // Every other type is reported as a button, with no value.
    default: line += " button"; break;
  }
  if (notice.runTime) line += " runtime";
  return line;
}

// The editor's window: the dialog's controls over an OK and a Cancel button.
class DIALOG_EDITOR::EditWindow : public gsf2::DIALOG_HOST {
 public:
  // The host is built on the editor's dialog, so Load must have found one already.
  explicit EditWindow(DIALOG_EDITOR* editor) : DIALOG_HOST(editor->dialog_), editor_(editor) {}

  bool Show(const std::string& title) {
    // Create and the two buttons draw from the same counter, so the buttons' ids follow those of
    // the dialog's controls.
    int nextId = 100;
    wcc::RECT area{0, 0, kWidth, 0x10000};
    if (!Create(title, kWidth, 480, &nextId, &area)) return false;
    // Rows of fixed-width controls (a colour with four spins) may need more
    // than the usual width: the window widens to its widest row.
    int width = std::max(kWidth, rightmost(Window(), 0) + 5);
    // Create moves the area's top down past the controls it places, so what is read here is the
    // height they take up.
    int used = std::max(area.top, 40);
    int y = used + 5;
    ok_ = wcc::CreateButton(wcc::WS_VISIBLE | wcc::WS_TABSTOP | wcc::BS_DEFPUSHBUTTON,
                            wcc::RECT{width - 170, y, width - 90, y + 25}, Window(), nextId++, "OK");
    cancel_ = wcc::CreateButton(wcc::WS_VISIBLE | wcc::WS_TABSTOP, wcc::RECT{width - 85, y, width - 5, y + 25},
                                Window(), nextId++, "Cancel");
    // A dialog taller than the screen keeps to it and scrolls.
    content_ = used + kButtonRow;
    // Content 1200 high on a screen of 1080 gives a window of 1000, and content 300 high gives
    // 300. The inner maximum keeps room for the button row on a very low screen.
    int height = std::min(content_, std::max(ui::screenSize().height - kScreenMargin, kButtonRow));
    ui::Rect r = ui::rect(Window());
    ui::move(Window(), ui::Rect{r.left, r.top, r.left + width, r.top + height}, true);
    // The bar is settled before the layout, since showing it narrows the client area that the
    // controls are fitted to.
    fitScrollBar();
    layOut();
    return ok_ && cancel_;
  }

  bool onEvent(ui::Widget self, ui::Event& event) override {
    // Events can arrive while the controls are still being made and ok_ is 0; the test for a
    // source keeps a command without one from matching it.
    if (self == Window() && event.type == ui::EventType::Command && event.source && event.source == ok_) {
      // The save runs while the window is still open. A failed one closes the window too, and the
      // result tells Run.
      ui::endModal(Window(), editor_->save() ? kSaved : kFailed);
      return true;
    }
    if (self == Window() && ((event.type == ui::EventType::Command && event.source && event.source == cancel_) ||
                             event.type == ui::EventType::Close)) {
      ui::endModal(Window(), kCancelled);
      return true;
    }
    // Source 0 is the window's own bar; events from other sources go on to the host.
    if (self == Window() && event.type == ui::EventType::VScroll && event.source == 0) {
      scrollTo(event.request, event.pos);
      return true;
    }
    if (self == Window() && event.type == ui::EventType::MouseWheel) {
      // The wheel reuses the line requests, so one event moves the view by kLine pixels, whatever
      // the size of its delta.
      scrollTo(event.delta > 0 ? ui::kLineUp : ui::kLineDown, 0);
      return true;
    }
    // The host places the controls for the new size first. If the bar then appears or goes, the
    // client width has changed again and they are laid out a second time; otherwise once is
    // enough.
    bool handled = DIALOG_HOST::onEvent(self, event);
    if (self == Window() && event.type == ui::EventType::Size && event.sizeType != ui::kMinimized) {
      bool bar = ui::scrollBarShown(Window(), ui::Bar::Vertical);
      fitScrollBar();
      if (ui::scrollBarShown(Window(), ui::Bar::Vertical) != bar) layOut();
    }
    return handled;
  }

  static constexpr int kCancelled = 0;
  static constexpr int kSaved = 1;
  static constexpr int kFailed = 2;

 private:
  static constexpr int kScreenMargin = 80;  // room for the frame and the desktop's panels
  static constexpr int kLine = 20;

  // The right edge of the controls in and below the window, in its client area
  // (a group's controls sit in the group).
  static int rightmost(ui::Widget parent, int offset) {
    int right = 0;
    for (ui::Widget c : ui::children(parent)) {
      ui::Rect r = ui::rect(c);
      // A child's position is relative to its parent, so each level adds its own left edge: a
      // control ending at 200 in a group that starts at 10 reaches 210.
      right = std::max({right, offset + r.right, rightmost(c, offset + r.left)});
    }
    return right;
  }

  // The controls follow the client area, which the scroll bar narrows when it shows.
  void layOut() {
    ui::Rect client = ui::clientRect(Window());
    ui::Event size;
    size.type = ui::EventType::Size;
    size.width = client.width();
    size.height = client.height();
    // Sent to the host's handler directly and not through this class's override, which would fit
    // the scroll bar again.
    DIALOG_HOST::onEvent(Window(), size);
  }

  // The bar's page follows the window's height; the controls move when that
  // changes where the bar can be.
  void fitScrollBar() {
    ui::ScrollInfo info;
    // Positions start at 0, so content 1000 high has 999 as its last.
    info.max = content_ - 1;
    info.page = ui::clientRect(Window()).height();
    info.pos = offset_;
    // The call returns the position now in effect, which can differ from the old one when the
    // window has grown; moving there keeps the controls in step with the bar.
    moveBy(ui::setScrollInfo(Window(), ui::Bar::Vertical, info, true));
  }
  void scrollTo(int request, int pos) {
    // At least 1, so that a page step still moves when the client area has no height.
    int page = std::max(ui::clientRect(Window()).height(), 1);
    int target = offset_;
    switch (request) {
      case ui::kLineUp: target -= kLine; break;
      case ui::kLineDown: target += kLine; break;
      case ui::kPageUp: target -= page; break;
      case ui::kPageDown: target += page; break;
      case ui::kThumbPosition:
      case ui::kThumbTrack: target = pos; break;
      case ui::kTop: target = 0; break;
      // Lies past the last position on purpose: the move below uses the position the bar reports
      // back, not this target.
      case ui::kBottom: target = content_; break;
      default: return;
    }
    moveBy(ui::setScrollPos(Window(), ui::Bar::Vertical, target));
  }
  // Takes the new position, not a distance. Going from 100 to 140 scrolls the controls by -40,
  // that is upwards.
  void moveBy(int position) {
    if (position == offset_) return;
    ui::scroll(Window(), 0, offset_ - position, true);
    offset_ = position;
  }

  DIALOG_EDITOR* editor_;
  int content_ = 0;
  int offset_ = 0;
  wcc::WindowHandle ok_ = 0;
  wcc::WindowHandle cancel_ = 0;
};

DIALOG_EDITOR::~DIALOG_EDITOR() = default;

bool DIALOG_EDITOR::addSource(gsf2::GSF_DOCUMENT* document) {
  // A document is listed once, however many of its sections are in use, so that save writes it
  // once. Its text is filled in only when saving.
  for (const Source& s : sources_)
    if (s.document == document) return true;
  sources_.push_back(Source{document, {}});
  return true;
}

// Finds only documents that the system has already loaded, first by the name relative to the
// including file, then by the resolved path. Null means neither is known.
gsf2::GSF_DOCUMENT* DIALOG_EDITOR::included(gsf2::GSF_DOCUMENT* from, const char* file) {
  std::string name = gsf2::BesideReferencing(file, from->GetPath());
  if (gsf2::GSF_DOCUMENT* found = system_->FindDocument(name.c_str())) return found;
  std::string resolved = system_->ResolvePath(name.c_str());
  return resolved.empty() ? nullptr : system_->FindDocument(resolved.c_str());
}

bool DIALOG_EDITOR::addSections(gsf2::GSF_DOCUMENT* document, const char* section, bool inherited, int depth) {
  // Also ends include cycles: two sections that include each other would otherwise recurse without
  // end.
  if (depth > gsf2::SYSTEM_ROOT::kMaxNesting) {
    Messages().Print(vel::MSG_ERROR, gsf2::kNestingMessage);
    return false;
  }
  for (int n = 0; gsf2::SETUP_SECTION* setup = document->GetSetupSection(n, section); ++n) {
    // A document's own Setup sections go in before those it includes. Only the included ones are
    // marked as inherited.
    if (!file_.AddSection(setup, inherited, false)) return false;
    addSource(document);
  }
  for (int n = 0; gsf2::HEADER_SECTION* header = document->GetHeaderSection(n, section); ++n) {
    for (int d = 0; d < header->GetDirectiveCount(); ++d) {
      const gsf2::HEADER_DIRECTIVE& directive = *header->GetDirective(d);
      if (directive.kind != gsf2::HEADER_INCLUDE) continue;
      // An include without a file names a section of the same document.
      gsf2::GSF_DOCUMENT* from = directive.isFile ? included(document, directive.file) : document;
      if (!from) {
        Messages().Print(vel::MSG_ERROR, "File ", directive.file, " not found");
        return false;
      }
      if (!addSections(from, directive.sectionName, true, depth + 1)) return false;
    }
  }
  return true;
}

gsf2::DIALOG_SECTION* DIALOG_EDITOR::findTemplate(gsf2::GSF_DOCUMENT* from, const char* file, const char* section,
                                                  gsf2::GSF_DOCUMENT** where) {
  // An item that names no file takes its template from the document it stands in.
  gsf2::GSF_DOCUMENT* document = from;
  if (file[0]) {
    std::string name = gsf2::BesideReferencing(file, from->GetPath());
    std::string path = system_->ResolvePath(name.c_str());
    if (path.empty()) {
      Messages().Print(vel::MSG_ERROR, "Template file ", file, " not found");
      return nullptr;
    }
    // Read here with its dialogs: the reference walk reads files without them.
    std::unique_ptr<gsf2::GSF_DOCUMENT>& read = templateFiles_[path];
    // Kept by resolved path, so a file used by several items is read once. It is stored only after
    // a successful read; a failed one leaves the entry empty.
    if (!read) {
      auto fresh = std::make_unique<gsf2::GSF_DOCUMENT>(system_, path.c_str());
      if (!ReadFile(fresh.get(), path.c_str())) return nullptr;
      read = std::move(fresh);
    }
    document = read.get();
  }
  *where = document;
  gsf2::GSF_SECTION* found = document->FindDialogSection(section);
  if (!found) Messages().Print(vel::MSG_ERROR, "No dialog section \"", section, "\" in ", document->GetPath());
  return static_cast<gsf2::DIALOG_SECTION*>(found);
}

bool DIALOG_EDITOR::attachTemplates(gsf2::DIALOG_SECTION* dialog, gsf2::GSF_DOCUMENT* from, int depth) {
  // Each copied dialog passes through here as well, so changes inside templates are reported like
  // those of the main dialog. The callback holds this editor, which must outlive the notices.
  dialog->SetNotify([this](const gsf2::DLG_ITEM_NOTIFY& n) { notice(n); });
  for (int i = 0; i < dialog->GetItemCount(); ++i) {
    gsf2::DLG_ITEM_TEMPLATE* item = dialog->GetItem(i)->AsTemplate();
    if (!item) continue;
    // Checked only where a further template would be opened. It stops a template that contains
    // itself.
    if (depth >= gsf2::SYSTEM_ROOT::kMaxNesting) {
      Messages().Print(vel::MSG_ERROR, "Too many nested templates (max 50) in ", from->GetPath());
      return false;
    }
    gsf2::GSF_DOCUMENT* owner = nullptr;
    // The owner comes back with the section, so that templates nested in the copy are looked up
    // relative to their own file and not to the first one.
    gsf2::DIALOG_SECTION* source = findTemplate(from, item->GetTemplateFile(), item->GetSectionName(), &owner);
    if (!source) return false;
    // A copy: the template's own section stays as its file has it.
    std::unique_ptr<gsf2::DIALOG_SECTION> copy(source->Clone());
    if (!copy) return false;
    if (!attachTemplates(copy.get(), owner, depth + 1)) return false;
    item->AttachDialog(copy.get());
    // The item was given a plain pointer, so the copy is kept alive here. Moving the unique_ptr
    // doesn't change the address the item holds.
    copies_.push_back(std::move(copy));
  }
  return true;
}

bool DIALOG_EDITOR::Load(const char* path, const char* dialogName) {
  document_ = PrimaryDocument(system_, path);
  if (!document_) return false;
  // Its save would write the preprocessed text and lose the directives.
  if (document_->UsesPreprocessor()) {
    Messages().Print(vel::MSG_ERROR, document_->GetPath(),
                     " uses the preprocessor; gsf edit would lose its directives");
    return false;
  }
  // Stops at the first match. Without a name the first dialog in the document is taken; with one,
  // case is ignored.
  for (int i = 0; i < document_->GetSectionCount() && !dialog_; ++i) {
    gsf2::GSF_SECTION* section = document_->GetSection(i);
    if (isDialog(section) && (!dialogName || strcasecmp(section->GetName(), dialogName) == 0))
      dialog_ = static_cast<gsf2::DIALOG_SECTION*>(section);
  }
  if (!dialog_) {
    Messages().Print(vel::MSG_ERROR, "No dialog section", dialogName ? " \"" : "", dialogName ? dialogName : "",
                     dialogName ? "\"" : "", " in ", document_->GetPath());
    return false;
  }
  // Every header's includes and references are loaded first, then the file
  // set is its Setup sections followed by those the includes bring in.
  for (int n = 0; gsf2::HEADER_SECTION* header = document_->GetHeaderSection(n, nullptr); ++n) {
    // Both counters start afresh for each header, so one header's references don't count against
    // the next.
    int references = 0;
    int nesting = 0;
    if (!system_->LoadReferences(document_, header->GetName(), false, &references, &nesting, &Messages(), 0x10))
      return false;
  }
  // The main document is listed first. The sections are gathered only after the loading above,
  // since included() finds nothing that isn't loaded yet.
  addSource(document_);
  if (!addSections(document_, nullptr, false, 0)) return false;
  return attachTemplates(dialog_, document_, 0);
}

// Looks for the text item whose edit control sent the notice, going down into attached templates,
// because a password field may sit in one.
bool DIALOG_EDITOR::isPassword(const gsf2::DIALOG_SECTION* dialog, const gsf2::DLG_ITEM_NOTIFY& n) const {
  for (int i = 0; i < dialog->GetItemCount(); ++i) {
    gsf2::DLG_ITEM* item = dialog->GetItem(i);
    auto* edit = item->GetKind() == gsf2::DLG_EDIT_TEXT ? static_cast<gsf2::DLG_ITEM_EDIT_TEXT*>(item) : nullptr;
    if (edit && edit->GetEdit() == n.source) return edit->IsPassword();
    if (gsf2::DLG_ITEM_TEMPLATE* t = item->AsTemplate(); t && t->GetAttached() && isPassword(t->GetAttached(), n))
      return true;
  }
  return false;
}

void DIALOG_EDITOR::notice(const gsf2::DLG_ITEM_NOTIFY& n) {
  std::string line = FormatNotice(n, isPassword(dialog_, n));
  std::fprintf(out_, "%s\n", line.c_str());
  // Flushed line by line, so a program reading the output through a pipe sees each change as it
  // happens.
  std::fflush(out_);
}

bool DIALOG_EDITOR::save() {
  // All texts are taken before any value is stored. They come from the same writer as the later
  // ones and not from disk, so a file that is merely formatted differently doesn't count as
  // changed.
  for (Source& s : sources_) s.before = textOf(s.document);
  dialog_->StoreValues(&file_);
  bool ok = true;
  for (Source& s : sources_) {
    // Files the user's changes didn't touch are not rewritten.
    if (textOf(s.document) == s.before) continue;
    if (s.document->WriteFile(&Messages())) {
      std::fprintf(out_, "saved %s\n", s.document->GetPath());
    } else {
      // One failed write doesn't keep the remaining documents from being saved, but the result is
      // false.
      ok = false;
    }
  }
  std::fflush(out_);
  return ok;
}

int DIALOG_EDITOR::Run() {
  wcc::InitWindowsSystem();
  EditWindow window(this);
  // A dialog with no title of its own shows the document's path.
  std::string title = dialog_->GetTitle()[0] ? dialog_->GetTitle() : std::string("gsf edit - ") + document_->GetPath();
  if (!window.Show(title)) {
    Messages().Print(vel::MSG_ERROR, "Can't show the dialog");
    return 1;
  }
  // Values are loaded once Show has created the controls, and before the modal loop lets the user
  // change them.
  dialog_->LoadValues(&file_, nullptr, -1);
  int answer = ui::runModal(window.Window());
  if (answer == EditWindow::kCancelled) std::fprintf(out_, "cancelled\n");
  // Cancelling counts as success and exits with 0; a failed save gives 1.
  return answer == EditWindow::kSaved || answer == EditWindow::kCancelled ? 0 : 1;
}

}  // namespace gsf_tool
