/*
 * Collects the device's display modes into a fixed array, then sorts them and drops repeats.
 */
#include "gfx/system/mode_list.h"

#include <algorithm>
#include <tuple>

#include "gfx/device/render_device.h"

namespace gfx::system {

namespace {
// The aspect ratio takes no part, so modes that differ only in it count as repeats.
auto key(const DisplayMode& m) { return std::tie(m.width, m.height, m.bitsPerPixel); }
}  // namespace

void addEnumeratedMode(ModeList* list, const DisplayMode& mode) {
  if (list->count >= kMaxModes || mode.width < kMinModeWidth || mode.height < kMinModeHeight) return;
  list->modes[list->count++] = mode;
}

void sortModeList(ModeList* list) {
  DisplayMode* end = list->modes + list->count;
  std::sort(list->modes, end, [](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
  // std::unique drops only neighbours, hence the sort first: 800x600x32, 640x480x32, 800x600x32
  // ends with a count of 2.
  end = std::unique(list->modes, end, [](const DisplayMode& a, const DisplayMode& b) { return key(a) == key(b); });
  list->count = static_cast<std::uint32_t>(end - list->modes);
}

void buildModeList(ModeList* list) {
  list->count = 0;
  if (RenderDevice* rd = RenderDevice::get()) {
    rd->enumDisplayModes(
        [](void* user, const DisplayMode& mode) { addEnumeratedMode(static_cast<ModeList*>(user), mode); }, list);
  }
  sortModeList(list);
}

}  // namespace gfx::system
