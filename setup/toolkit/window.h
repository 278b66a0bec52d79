#pragma once

#include <cstdint>

#include "platform/ui/ui.h"
#include "setup/toolkit/types.h"

namespace wcc {

using platform::ui::Code;
using platform::ui::Painter;

// The fields of a key event.
struct KEY_INFO {
  int repeat = 1;
  int scan = 0;
  bool extended = false;
  bool context = false;   // Alt was down
  bool previous = false;  // the key was already down
  bool transition = false;
};

// What a control's notification carries.
struct NOTIFY_HEADER {
  WindowHandle from = 0;
  int id = 0;
  Code code = Code::Clicked;
  std::uint32_t key = 0;       // KeyDown: the virtual key
  std::uint32_t keyFlags = 0;  // KeyDown: the key's flags
  int column = 0;              // ColumnClick
  int delta = 0;               // DeltaPos
};

// A window whose events reach virtual operations with typed arguments.
class WINDOW {
 public:
  WINDOW();
  WINDOW(const WINDOW&) = delete;
  WINDOW& operator=(const WINDOW&) = delete;
  // Hides and destroys the window when it exists.
  virtual ~WINDOW();

  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}
  virtual bool OnCommand(int id, Code code, WindowHandle control);
  virtual void OnSize(int sizeType, int width, int height);
  virtual void OnContextMenu(WindowHandle window, int x, int y);
  virtual void OnTimer(int id);
  virtual bool OnClose() { return false; }
  virtual bool OnNotify(int id, const NOTIFY_HEADER& header, std::intptr_t* result);
  virtual bool OnHScroll(int request, int pos, WindowHandle scrollBar);
  virtual bool OnVScroll(int request, int pos, WindowHandle scrollBar);
  virtual bool OnChar(std::uint32_t code, const KEY_INFO& key);
  virtual bool OnEraseBkgnd(Painter* painter);
  virtual bool OnKeyDown(std::uint32_t virtualKey, const KEY_INFO& key);
  virtual bool OnKeyUp(std::uint32_t virtualKey, int repeat, int scan, bool extended);
  virtual bool OnLButtonDown(std::uint32_t keys, int x, int y);
  virtual bool OnLButtonUp(std::uint32_t keys, int x, int y);
  virtual bool OnLButtonDblClk(std::uint32_t keys, int x, int y);
  virtual bool OnRButtonDown(std::uint32_t keys, int x, int y);
  virtual bool OnRButtonUp(std::uint32_t keys, int x, int y);
  virtual bool OnRButtonDblClk(std::uint32_t keys, int x, int y);
  virtual bool OnMButtonDown(std::uint32_t keys, int x, int y);
  virtual bool OnMButtonUp(std::uint32_t keys, int x, int y);
  virtual bool OnMButtonDblClk(std::uint32_t keys, int x, int y);
  // Every event the operations above do not take.
  virtual bool OnMessage(platform::ui::Event& event, std::intptr_t* result);
  virtual void OnInitMenu(WindowHandle menu);
  virtual void OnInitMenuPopup(WindowHandle menu, int index, bool systemMenu);
  // Routes one event to the operations; answers whether it was handled and
  // leaves the event's result in the cell.
  virtual bool HandleMessage(WindowHandle window, platform::ui::Event& event, std::intptr_t* result);

  WindowHandle Window() const { return window_; }
  // Binds the window: its events reach this object from now on.
  void Attach(WindowHandle window);

 protected:
  WindowHandle window_ = 0;

 private:
  class Router : public platform::ui::Sink {
   public:
    explicit Router(WINDOW* owner) : owner_(owner) {}
    bool onEvent(WindowHandle self, platform::ui::Event& event) override;

   private:
    WINDOW* owner_;
  };
  Router router_;
  friend class DIALOG_HANDLER;
};

}  // namespace wcc
