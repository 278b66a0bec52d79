#pragma once

#include <string>

#include "platform/ui/ui.h"
#include "setup/toolkit/types.h"

namespace gsf2 {

class DIALOG_SECTION;

// A top-level window that shows a dialog section: the controls' notifications
// and the window's size changes reach the section, as a dialog's host
// window passes them on.
class DIALOG_HOST : public platform::ui::Sink {
 public:
  explicit DIALOG_HOST(DIALOG_SECTION* dialog) : dialog_(dialog) {}
  DIALOG_HOST(const DIALOG_HOST&) = delete;
  DIALOG_HOST& operator=(const DIALOG_HOST&) = delete;
  // Destroys the window and with it the controls.
  ~DIALOG_HOST() override;

  // Creates the window and the section's controls over rect (the whole
  // client area when null), whose top comes back below the last control;
  // false when either fails.
  bool Create(const std::string& title, int width, int height, int* nextId, wcc::RECT* rect = nullptr);
  wcc::WindowHandle Window() const { return window_; }
  DIALOG_SECTION* Dialog() const { return dialog_; }

  bool onEvent(platform::ui::Widget self, platform::ui::Event& event) override;

 private:
  DIALOG_SECTION* dialog_;
  wcc::WindowHandle window_ = 0;
};

}  // namespace gsf2
