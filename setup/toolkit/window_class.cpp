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

std::vector<WindowClass>& classes() {
  static std::vector<WindowClass> c;
  return c;
}

}  // namespace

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

}  // namespace wcc
