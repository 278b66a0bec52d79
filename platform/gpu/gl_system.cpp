/*
 * Answers queries about the first display and the supported formats, and passes device creation on
 * to createGlDevice. No state is kept between calls: the mode count and the mode enumeration each
 * build a fresh list from SDL. Format questions are settled by a look-up in gl::format, with no GL
 * call here. The display queries need SDL's video subsystem to be running.
 */
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "core/log/log_sink.h"
#include "platform/gpu/device.h"
#include "platform/gpu/display_modes.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/gl_table.h"

namespace platform::gpu {

namespace {

// False leaves *out untouched. SDL reports a refresh rate of 0 when it is unknown, and that
// becomes 60.
bool toMode(const SDL_DisplayMode& m, DisplayMode* out) {
  if (m.w <= 0 || m.h <= 0) return false;
  *out = {static_cast<std::uint32_t>(m.w), static_cast<std::uint32_t>(m.h),
          static_cast<std::uint32_t>(m.refresh_rate > 0 ? m.refresh_rate : 60), FMT_X8R8G8B8};
  return true;
}

// A display without sizes (SDL's offscreen and dummy drivers report 0 x 0) has no modes.
std::vector<DisplayMode> modesOfFirstDisplay() {
  std::vector<ListedMode> listed;
  // A negative error result skips the loop, which leaves the list empty.
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    // A mode SDL fails to describe is skipped, so the list can be shorter than n.
    if (SDL_GetDisplayMode(0, i, &m) == 0)
      listed.push_back({m.w, m.h, m.refresh_rate, static_cast<int>(SDL_BITSPERPIXEL(m.format))});
  }
  SDL_DisplayMode desktop;
  int refresh = SDL_GetDesktopDisplayMode(0, &desktop) == 0 ? desktop.refresh_rate : 0;
  return offeredModes(listed, refresh);
}

// The adapter is the first display; it shows 32-bit modes only.
class GlSystem final : public System {
 public:
  Result createDevice(std::uint32_t, const PresentParameters& parameters, std::unique_ptr<Device>* out) override {
    if (!out) return ERR_INVALIDCALL;
    const char* error = nullptr;
    *out = createGlDevice(parameters, &error);
    if (*out) return OK;
    vel::logSinkf(vel::MSG_ERROR, "gpu", "no graphics device: %s", error ? error : "unknown reason");
    return ERR_NOTAVAILABLE;
  }

  Result getAdapterDisplayMode(DisplayMode* mode) override {
    SDL_DisplayMode m;
    // The null check has to come first, since toMode writes through the pointer.
    if (!mode || SDL_GetDesktopDisplayMode(0, &m) != 0 || !toMode(m, mode)) return ERR_NOTAVAILABLE;
    return OK;
  }

  std::uint32_t getAdapterModeCount(Format format) override {
    return format == FMT_X8R8G8B8 ? static_cast<std::uint32_t>(modesOfFirstDisplay().size()) : 0;
  }

  Result enumAdapterModes(Format format, std::uint32_t index, DisplayMode* mode) override {
    if (!mode || format != FMT_X8R8G8B8) return ERR_INVALIDCALL;
    // The list is rebuilt here, so an index counted before a display change can be out of range by
    // now.
    std::vector<DisplayMode> modes = modesOfFirstDisplay();
    if (index >= modes.size()) return ERR_INVALIDCALL;
    *mode = modes[index];
    return OK;
  }

  Result checkDeviceType(Format displayFormat, Format backBufferFormat, bool) override {
    bool backOk = backBufferFormat == FMT_A8R8G8B8 || backBufferFormat == FMT_X8R8G8B8;
    return displayFormat == FMT_X8R8G8B8 && backOk ? OK : ERR_NOTAVAILABLE;
  }

  Result checkDeviceFormat(Format adapterFormat, std::uint32_t usage, ResourceType type, Format format) override {
    const gl::Format* f = gl::format(format);
    if (adapterFormat != FMT_X8R8G8B8 || !f) return ERR_NOTAVAILABLE;
    // Depth-stencil use needs a depth format and is refused for cube textures.
    if (usage & USAGE_DEPTHSTENCIL && (!f->depth || type == RTYPE_CUBETEXTURE)) return ERR_NOTAVAILABLE;
    if (usage & USAGE_RENDERTARGET && (f->depth || f->block)) return ERR_NOTAVAILABLE;
    // A depth format must be asked for with USAGE_DEPTHSTENCIL; D24S8 with usage 0 is refused.
    if (f->depth && !(usage & USAGE_DEPTHSTENCIL)) return ERR_NOTAVAILABLE;
    return OK;
  }

  Result checkDepthStencilMatch(Format adapterFormat, Format targetFormat, Format depthFormat) override {
    const gl::Format* t = gl::format(targetFormat);
    const gl::Format* d = gl::format(depthFormat);
    // The short-circuit order keeps t and d from being read when the format look-up gave null.
    return adapterFormat == FMT_X8R8G8B8 && t && !t->depth && !t->block && d && d->depth ? OK : ERR_NOTAVAILABLE;
  }
};

}  // namespace

std::unique_ptr<System> createGlSystem() { return std::make_unique<GlSystem>(); }

}  // namespace platform::gpu
