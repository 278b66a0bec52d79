#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "setup/toolkit/dialog_layout.h"
#include "setup/toolkit/dialog_template.h"
#include "setup/toolkit/window.h"

namespace wcc {

// A dialog built at run time from a template of its own.
class DIALOG_HANDLER : public WINDOW {
 public:
  DIALOG_HANDLER();
  ~DIALOG_HANDLER() override;

  virtual bool OnInitDialog() { return true; }
  // GTK draws the controls itself and asks for no colours, so nothing calls these.
  virtual std::uintptr_t OnCtlColorStatic(Painter*, WindowHandle) { return 0; }
  virtual std::uintptr_t OnCtlColorBtn(Painter*, WindowHandle) { return 0; }
  virtual bool Slot31(std::int32_t, std::int32_t) { return false; }

  // False when a finished template already exists.
  bool BeginTemplate(std::uint32_t style, const char* title, const POSITION& position, std::uint32_t extendedStyle);
  // Does nothing when no template is being built.
  void AddItem(std::uint32_t style, std::uint32_t extendedStyle, const POSITION& position, int id,
               const char* className, const char* text);
  const DIALOG_TEMPLATE* FinishTemplate();

  // The value given to EndDialog; -1 without a template being built.
  int DoModal(WindowHandle parent);
  // The dialog's window; null without a template being built.
  WindowHandle Create(WindowHandle parent);
  // Ends a modal dialog with the value, or destroys a modeless one.
  void EndDialog(int result);

  void InitScrolling(bool visibleOnly, bool enabledOnly, bool horizontal, bool vertical);
  bool AddAnchor(WindowHandle child, int bits);
  void Relayout();
  DIALOG_LAYOUT& Layout() { return *layout_; }

  // Shows a template that is not the handler's own (a registered resource).
  int DoModalWith(const DIALOG_TEMPLATE& t, WindowHandle parent);
  WindowHandle CreateWith(const DIALOG_TEMPLATE& t, WindowHandle parent);

 private:
  // The one procedure of every toolkit dialog.
  class DialogProc : public platform::ui::Sink {
   public:
    bool onEvent(WindowHandle self, platform::ui::Event& event) override;
  };

  std::unique_ptr<DIALOG_LAYOUT> layout_;
  std::optional<DIALOG_TEMPLATE> building_;
  std::optional<DIALOG_TEMPLATE> finished_;
  bool modal_ = false;
  static DialogProc proc_;
};

int DoModalFromResource(DIALOG_HANDLER* handler, WindowHandle parent, int templateId);
WindowHandle CreateFromResource(DIALOG_HANDLER* handler, WindowHandle parent, int templateId);

}  // namespace wcc
