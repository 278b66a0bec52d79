#pragma once

#include <cstdint>

#include "setup/toolkit/types.h"

// The collapsible group: a child window with a caption and a plus/minus box
// that folds its content away and moves the chain of windows below it.
namespace wcc {

inline constexpr const char kStaticExClass[] = "VEL_STATICEX_WINDOWCLASS";

enum STATICEX_MESSAGE : std::uint32_t {
  SXM_SETNEXT = 0x0400 + 5,
  SXM_SETEXPANDEDHEIGHT,
  SXM_SETCOLLAPSEDHEIGHT,
  SXM_COLLAPSE,
  SXM_EXPAND,
  SXM_TOGGLE,
  SXM_MOVEDOWN,
  SXM_MOVEUP,
  SXM_GETEXPANDED
};

struct STATICEX_DATA {
  bool expanded = true;
  std::int32_t expandedHeight = 0;
  std::int32_t collapsedHeight = 0;
  WindowHandle next = 0;
  RECT box;
};

bool RegisterStaticExClass();
void UnregisterStaticExClass();
WindowHandle CreateStaticEx(std::uint32_t style, WindowHandle parent, int id, const RECT* rect,
                            std::uint32_t extendedStyle);
// Sends one of the group's messages; answers its result.
std::intptr_t SendStaticEx(WindowHandle group, std::uint32_t message, std::int64_t lParam);
const STATICEX_DATA* StaticExData(WindowHandle group);

bool StaticExSetNext(WindowHandle group, WindowHandle next);
bool StaticExSetNext(WindowHandle dialog, int groupId, int nextId);
bool StaticExSetExpandedHeight(WindowHandle group, int height);
bool StaticExSetExpandedHeight(WindowHandle dialog, int id, int height);
bool StaticExSetCollapsedHeight(WindowHandle group, int height);
bool StaticExSetCollapsedHeight(WindowHandle dialog, int id, int height);
bool StaticExExpand(WindowHandle group);
bool StaticExExpand(WindowHandle dialog, int id);
bool StaticExCollapse(WindowHandle group);
bool StaticExCollapse(WindowHandle dialog, int id);
bool StaticExIsCollapsed(WindowHandle group);
bool StaticExIsCollapsed(WindowHandle dialog, int id);

}  // namespace wcc
