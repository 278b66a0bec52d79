/*
 * Turns dialog templates, plain records of style words and dialog-unit rectangles, into windows of
 * the platform's ui layer. InstantiateTemplate works out the pixel rectangle, creates the dialog
 * window and hands its items one by one to CreateTemplateItem, which prefers a creation function
 * found for the class name and otherwise translates the style word into a CreateSpec. The caller
 * gets a complete dialog or 0. Apart from that path, one map for the whole process keeps copies of
 * templates by number for later lookup.
 */
#include "setup/toolkit/dialog_template.h"

#include <map>

#include "core/cstl/strings.h"
#include "setup/toolkit/window_class.h"

namespace wcc {
namespace ui = platform::ui;
namespace {

bool is(const std::string& a, const char* b) { return cstl::compareNoCase(a.c_str(), b) == 0; }

std::uint32_t commonFlags(std::uint32_t style) {
  std::uint32_t f = 0;
  if (style & WS_VISIBLE) f |= ui::kVisible;
  if (style & WS_DISABLED) f |= ui::kDisabled;
  if (style & WS_TABSTOP) f |= ui::kTabStop;
  return f;
}

ui::CreateSpec specFor(const DIALOG_ITEM& item) {
  ui::CreateSpec s;
  s.className = item.className;
  s.text = item.text;
  s.id = item.id;
  s.flags = commonFlags(item.style);
  std::uint32_t st = item.style;
  if (is(item.className, kButtonClass)) {
    // The button type is a number in the low bits, not a set of flags, so it is masked out and
    // compared whole. The automatic and manual variants of a type give the same kind.
    switch (st & BS_TYPEMASK) {
      case BS_DEFPUSHBUTTON: s.kind = ui::Kind::Button, s.flags |= ui::kDefault; break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX: s.kind = ui::Kind::CheckBox; break;
      case BS_3STATE:
      case BS_AUTO3STATE: s.kind = ui::Kind::CheckBox, s.flags |= ui::kThreeState; break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: s.kind = ui::Kind::RadioButton; break;
      case BS_GROUPBOX: s.kind = ui::Kind::GroupBox; break;
      default: s.kind = ui::Kind::Button; break;
    }
  } else if (is(item.className, kStaticClass)) {
    s.kind = (st & SS_TYPEMASK) == SS_ICON ? ui::Kind::Image : ui::Kind::Static;
  } else if (is(item.className, kEditClass)) {
    s.kind = ui::Kind::Edit;
    if (st & ES_MULTILINE) s.flags |= ui::kMultiline;
    if (st & ES_PASSWORD) s.flags |= ui::kPassword;
    if (st & ES_READONLY) s.flags |= ui::kReadOnly;
  } else if (is(item.className, kComboBoxClass)) {
    s.kind = ui::Kind::ComboBox;
    if ((st & CBS_TYPEMASK) == CBS_DROPDOWNLIST) s.flags |= ui::kDropDownList;
  } else if (is(item.className, kListBoxClass)) {
    s.kind = ui::Kind::ListBox;
  } else if (is(item.className, kListViewClass)) {
    s.kind = ui::Kind::ListView;
  } else if (is(item.className, kTrackBarClass)) {
    s.kind = ui::Kind::TrackBar;
    if (st & TBS_VERT) s.flags |= ui::kVertical;
  } else if (is(item.className, kUpDownClass)) {
    s.kind = ui::Kind::UpDown;
  } else if (is(item.className, kToolBarClass)) {
    s.kind = ui::Kind::ToolBar;
  } else {
    // A class name that matches none of the above still gets a widget, a bare Canvas, instead of
    // failing the dialog.
    s.kind = ui::Kind::Canvas;
  }
  return s;
}

std::map<int, DIALOG_TEMPLATE>& resources() {
  // Built on first use, so a static initialiser elsewhere can register a template before this
  // file's own statics exist.
  static std::map<int, DIALOG_TEMPLATE> r;
  return r;
}

}  // namespace

WindowHandle CreateTemplateItem(WindowHandle dialog, const DIALOG_ITEM& item, const RECT& px) {
  // The lookup comes first, so a creation function found under a built-in class name replaces the
  // built-in control. It receives the untranslated style word.
  if (CreateProc create = FindWindowClass(item.className.c_str()))
    return create(item.style | WS_CHILD, item.extendedStyle, dialog, item.id, px, item.text.c_str());
  ui::CreateSpec s = specFor(item);
  s.parent = dialog;
  s.rect = ui::Rect{px.left, px.top, px.right, px.bottom};
  return ui::create(s);
}

WindowHandle InstantiateTemplate(const DIALOG_TEMPLATE& t, WindowHandle parent, ui::Sink* sink) {
  DIALOG_BASE base = DialogBase();
  RECT r = MapDialogRect(base, RECT{t.position.x, t.position.y, t.position.x + t.position.cx,
                                    t.position.y + t.position.cy});
  // The dialog sits relative to its owner, or centred on the screen.
  ui::Rect owner = parent ? ui::screenRect(parent) : ui::Rect{};
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = owner.left + r.left, y = owner.top + r.top;
  // Centring drops the template's own position and keeps its size. In an owner from 100 to 1100, a
  // dialog 400 wide starts at 100 + (1000 - 400) / 2 = 400.
  if (t.style & DS_CENTER) {
    ui::Size screen = ui::screenSize();
    ui::Rect area = parent ? owner : ui::Rect{0, 0, screen.width, screen.height};
    x = area.left + (area.width() - width) / 2;
    y = area.top + (area.height() - height) / 2;
  }
  ui::CreateSpec s;
  s.kind = ui::Kind::Dialog;
  s.rect = ui::Rect{x, y, x + width, y + height};
  s.text = t.title;
  s.flags = (t.style & WS_THICKFRAME ? ui::kResizable : 0) | (t.extendedStyle & WS_EX_TOPMOST ? ui::kTopMost : 0) |
            (t.style & WS_DISABLED ? ui::kDisabled : 0);
  s.className = "#32770";
  s.sink = sink;
  WindowHandle dialog = ui::create(s);
  if (!dialog) return 0;
  for (const DIALOG_ITEM& item : t.items) {
    RECT px = MapDialogRect(base, RECT{item.position.x, item.position.y, item.position.x + item.position.cx,
                                       item.position.y + item.position.cy});
    WindowHandle w = CreateTemplateItem(dialog, item, px);
    if (!w) {
      ui::destroy(dialog);
      return 0;
    }
  }
  return dialog;
}

// False means the number was already in use; the new template has replaced the old one all the
// same.
bool RegisterDialogResource(int id, const DIALOG_TEMPLATE& t) { return resources().insert_or_assign(id, t).second; }

// The pointer leads into the map. It survives registering other numbers, but ends when this number
// is unregistered.
const DIALOG_TEMPLATE* FindDialogResource(int id) {
  auto it = resources().find(id);
  return it == resources().end() ? nullptr : &it->second;
}

void UnregisterDialogResource(int id) { resources().erase(id); }

}  // namespace wcc
