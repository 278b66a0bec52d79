#include "setup/items/dialog_host.h"

#include "setup/items/dialog_section.h"

namespace gsf2 {

namespace ui = platform::ui;

DIALOG_HOST::~DIALOG_HOST() {
  if (!ui::exists(window_)) return;
  // The items hear of the end while their controls still exist, as a host
  // window's destruction reaches it before its children's.
  ui::Event e;
  e.type = ui::EventType::Destroy;
  if (dialog_) dialog_->OnMessage(window_, e);
  ui::setSink(window_, nullptr);
  ui::destroy(window_);
}

bool DIALOG_HOST::Create(const std::string& title, int width, int height, int* nextId, wcc::RECT* rect) {
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  spec.rect = ui::Rect{0, 0, width, height};
  spec.text = title;
  spec.flags = ui::kResizable;
  spec.sink = this;
  window_ = ui::create(spec);
  if (!window_) return false;
  wcc::RECT area = rect ? *rect : wcc::RECT{0, 0, width, height};
  bool created = dialog_->CreateControls(window_, nextId, &area);
  // The caller learns the height the controls took.
  if (rect) *rect = area;
  return created;
}

bool DIALOG_HOST::onEvent(ui::Widget self, ui::Event& event) {
  if (self != window_ || !dialog_) return false;
  switch (event.type) {
    case ui::EventType::Command:
    case ui::EventType::Notify:
    case ui::EventType::HScroll:
    case ui::EventType::Size:
    case ui::EventType::ContextMenu:
    case ui::EventType::User:
      return dialog_->OnMessage(window_, event);
    default:
      return false;
  }
}

}  // namespace gsf2
