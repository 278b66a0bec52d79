/*
 * Keeps a list of window class names with the function that creates each, and offers helpers to
 * make such a window and to send it messages. Registering and removing compare names without case,
 * as the lookup does, so a name is held at most once.
 */
#include "setup/toolkit/window_class.h"

#include <string>
#include <vector>

#include "core/cstl/strings.h"

namespace wcc {
namespace {

struct WindowClass {
  std::string name;
  CreateProc create;
};

// Built on first use, so classes can be registered even while other static objects are still being
// set up.
std::vector<WindowClass>& classes() {
  static std::vector<WindowClass> c;
  return c;
}

}  // namespace

// A name that differs only in case counts as taken: after "Grid", "GRID" is refused.
bool RegisterWindowClass(const char* name, CreateProc create) {
  if (!name || !*name || !create || FindWindowClass(name)) return false;
  classes().push_back(WindowClass{name, create});
  return true;
}

bool UnregisterWindowClass(const char* name) {
  if (!name) return false;
  return std::erase_if(classes(), [&](const WindowClass& c) { return cstl::compareNoCase(c.name.c_str(), name) == 0; }) > 0;
}

CreateProc FindWindowClass(const char* name) {
  if (!name) return nullptr;
  for (const WindowClass& c : classes())
    if (cstl::compareNoCase(c.name.c_str(), name) == 0) return c.create;
  return nullptr;
}

WindowHandle CreateClassWindow(platform::ui::Kind kind, const char* className, platform::ui::Sink* procedure,
                               std::uint32_t style, WindowHandle parent, int id, const RECT& r, const char* text) {
  namespace ui = platform::ui;
  if (!ui::exists(parent)) return 0;
  ui::CreateSpec s;
  s.kind = kind;
  s.className = className;
  s.parent = parent;
  s.rect = ui::Rect{r.left, r.top, r.right, r.bottom};
  s.id = id;
  s.text = text ? text : "";
  // Of the style bits only visible and disabled are carried over.
  s.flags = ((style & WS_VISIBLE) ? ui::kVisible : 0) | ((style & WS_DISABLED) ? ui::kDisabled : 0);
  s.sink = procedure;
  return ui::create(s);
}

std::intptr_t SendClassMessage(WindowHandle w, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
  platform::ui::Event e;
  e.type = platform::ui::EventType::User;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  platform::ui::send(w, e);
  return e.result;
}

}  // namespace wcc
