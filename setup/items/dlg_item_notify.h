#pragma once

#include <cstdint>
#include <functional>

#include "setup/format/var_descriptor.h"
#include "setup/toolkit/types.h"

namespace gsf2 {

// The code every change notice carries.
inline constexpr std::uint32_t DIN_CHANGED = 0x8064;

// What a dialog item tells its host when the user changes a control. The
// value is a typed field; the texts are valid only during the callback.
struct DLG_ITEM_NOTIFY {
  wcc::WindowHandle source = 0;  // the item's (first) control
  std::uint32_t sourceId = 0;
  std::uint32_t code = DIN_CHANGED;
  std::int32_t valueType = 0;  // 0 none (a button), else a VAR_TYPE_* code
  char variableName[kNameCapacity] = {};
  std::int32_t elementIndex = -1;
  std::uint8_t runTime = 0;
  union Value {
    std::uint8_t boolean;
    std::int32_t integer;
    float real;
    std::uint32_t argb;  // 0xAARRGGBB
    float floats[4];     // R2DV, R3DV and Rect
  } value{};
  const char* text = nullptr;  // Text values only
};

// The host's side of the change notices.
using DLG_NOTIFY_CALLBACK = std::function<void(const DLG_ITEM_NOTIFY&)>;

}  // namespace gsf2
