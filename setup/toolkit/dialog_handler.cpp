/*
 * Drives a dialog from template to result. A handler collects its own template piece by piece, or
 * borrows a registered one, and both ways end in startDialog, which creates the window, ties it to
 * the handler through the window's user data and sends InitDialog. One shared event procedure
 * finds the handler in that user data, shows each event to the layout and then to HandleMessage,
 * and turns unhandled close, Escape and Return events into button commands. The stored window
 * handle is set during InitDialog, so anchors and scrolling can be set up from OnInitDialog
 * onwards.
 */
#include "setup/toolkit/dialog_handler.h"

#include "platform/window/messages.h"
#include "setup/toolkit/app_windows.h"

namespace wcc {
namespace ui = platform::ui;
using ui::Event;
using ui::EventType;

DIALOG_HANDLER::DialogProc DIALOG_HANDLER::proc_;

DIALOG_HANDLER::DIALOG_HANDLER() : layout_(std::make_unique<DIALOG_LAYOUT>()) {}

// The window may outlive the handler. Zeroing its user data makes the procedure ignore later
// events instead of using a dead pointer.
DIALOG_HANDLER::~DIALOG_HANDLER() {
  if (ui::exists(window_)) ui::setUserData(window_, 0);
}

bool DIALOG_HANDLER::BeginTemplate(std::uint32_t style, const char* title, const POSITION& position,
                                   std::uint32_t extendedStyle) {
  // Nothing resets finished_, so a handler completes one template in its lifetime; calling again
  // before that discards the items gathered so far.
  if (finished_) return false;
  DIALOG_TEMPLATE t;
  t.style = style;
  t.extendedStyle = extendedStyle;
  t.position = position;
  t.title = title ? title : "";
  t.hasFont = (style & DS_SETFONT) != 0;
  building_ = std::move(t);
  return true;
}

void DIALOG_HANDLER::AddItem(std::uint32_t style, std::uint32_t extendedStyle, const POSITION& position, int id,
                             const char* className, const char* text) {
  if (!building_) return;
  building_->items.push_back(
      DIALOG_ITEM{className ? className : "", style | WS_CHILD, extendedStyle, position, id, text ? text : ""});
}

const DIALOG_TEMPLATE* DIALOG_HANDLER::FinishTemplate() {
  if (building_) {
    finished_ = std::move(building_);
    // A moved-from optional still holds a value, so without this reset AddItem and DoModal would
    // believe a template is still being built.
    building_.reset();
  }
  return finished_ ? &*finished_ : nullptr;
}

int DIALOG_HANDLER::DoModal(WindowHandle parent) {
  if (!building_) return -1;
  return DoModalWith(*FinishTemplate(), parent);
}

WindowHandle DIALOG_HANDLER::Create(WindowHandle parent) {
  if (!building_) return 0;
  return CreateWith(*FinishTemplate(), parent);
}

namespace {

WindowHandle startDialog(DIALOG_HANDLER* handler, const DIALOG_TEMPLATE& t, WindowHandle parent, ui::Sink* proc) {
  if (!parent) parent = AppMainWindow();
  WindowHandle w = InstantiateTemplate(t, parent, proc);
  if (!w) return 0;
  // The handler must be attached before InitDialog is sent, because the procedure drops events of
  // a window whose user data is zero.
  ui::setUserData(w, reinterpret_cast<std::uintptr_t>(handler));
  Event init;
  init.type = EventType::InitDialog;
  ui::send(w, init);
  return w;
}

}  // namespace

int DIALOG_HANDLER::DoModalWith(const DIALOG_TEMPLATE& t, WindowHandle parent) {
  WindowHandle w = startDialog(this, t, parent, &proc_);
  if (!w) return -1;
  modal_ = true;
  int result = ui::runModal(w);
  modal_ = false;
  // The window can already be gone when the modal loop returns, for instance if it was destroyed
  // while the loop ran.
  if (ui::exists(w)) {
    ui::destroy(w);
  }
  if (window_ == w) window_ = 0;
  return result;
}

WindowHandle DIALOG_HANDLER::CreateWith(const DIALOG_TEMPLATE& t, WindowHandle parent) {
  WindowHandle w = startDialog(this, t, parent, &proc_);
  if (w && (t.style & WS_VISIBLE)) ui::show(w, true);
  return w;
}

void DIALOG_HANDLER::EndDialog(int result) {
  // Ending a modal dialog only stops the loop; DoModalWith then destroys the window and returns
  // the value. A modeless dialog has no caller waiting, so its result is dropped.
  if (modal_) ui::endModal(window_, result);
  else ui::destroy(window_);
}

void DIALOG_HANDLER::InitScrolling(bool visibleOnly, bool enabledOnly, bool horizontal, bool vertical) {
  layout_->InitScrolling(window_, visibleOnly, enabledOnly, horizontal, vertical);
}

bool DIALOG_HANDLER::AddAnchor(WindowHandle child, int bits) {
  if (!child || bits == 0) return false;
  return layout_->AddAnchor(window_, child, bits);
}

void DIALOG_HANDLER::Relayout() { layout_->Relayout(window_); }

bool DIALOG_HANDLER::DialogProc::onEvent(WindowHandle self, Event& e) {
  auto* handler = reinterpret_cast<DIALOG_HANDLER*>(ui::userData(self));
  if (!handler) return false;
  if (e.type == EventType::InitDialog) handler->window_ = self;
  handler->layout_->Observe(self, e);
  if (e.type == EventType::InitDialog) return handler->OnInitDialog();
  if (e.type == EventType::Destroy) {
    // Detached before HandleMessage sees Destroy, which therefore runs with window_ already zero
    // and must use the handle passed to it.
    ui::setUserData(self, 0);
    if (handler->window_ == self) handler->window_ = 0;
  }
  std::intptr_t result = 0;
  bool handled = handler->HandleMessage(self, e, &result);
  if (handled) {
    e.result = result;
    return true;
  }
  // What the system's dialog manager does with the rest: closing and Escape
  // cancel, Return presses the default button.
  using platform::window::VK_ESCAPE;
  using platform::window::VK_RETURN;
  int command = 0;
  if (e.type == EventType::Close || (e.type == EventType::KeyDown && e.key == VK_ESCAPE)) command = IDCANCEL;
  if (e.type == EventType::KeyDown && e.key == VK_RETURN) {
    // IDOK stands in when no child is flagged as default; with several flagged, the last one wins.
    command = IDOK;
    for (WindowHandle c : ui::children(self))
      if (ui::flags(c) & ui::kDefault) command = ui::idOf(c);
  }
  if (command == 0) return false;
  Event c;
  c.type = EventType::Command;
  c.id = command;
  c.code = ui::Code::Clicked;
  c.source = ui::findChild(self, command);
  // The command goes through this same procedure, so HandleMessage sees it like a real click. It
  // is neither a close nor a key event, so the recursion stops after one level. The original event
  // counts as handled even if the command is ignored.
  onEvent(self, c);
  return true;
}

int DoModalFromResource(DIALOG_HANDLER* handler, WindowHandle parent, int templateId) {
  const DIALOG_TEMPLATE* t = FindDialogResource(templateId);
  if (!handler || !t) return -1;
  return handler->DoModalWith(*t, parent);
}

WindowHandle CreateFromResource(DIALOG_HANDLER* handler, WindowHandle parent, int templateId) {
  const DIALOG_TEMPLATE* t = FindDialogResource(templateId);
  if (!handler || !t) return 0;
  return handler->CreateWith(*t, parent);
}

}  // namespace wcc
