/*
 * Keeps the display choices as integer options of one group: it registers their names, fills in
 * first-run values and turns four of them into a DisplaySettings. One name table feeds both
 * registration and displayOptionNames(), so the two agree. On a first run the caller sees
 * readDisplayOptions() fail, then registers the options and writes the defaults.
 */
#include "gfx/system/display_options.h"

#include "app/vels/options.h"

namespace gfx::system {

namespace {

// The order here is the order of registration and of the span handed out; the array is static, so
// that span stays valid for the whole run.
constexpr const char* kOptions[] = {"Resolution",          "XResolution",       "YResolution",      "BPP",
                                    "WindowMode",          "ShowShift",         "ShadowsQuality",   "WaterQuality",
                                    "ParticlesQuality",    "PostprocessQuality", "AntialiasingQuality",
                                    "AnisotropyQuality",   "Aspect",            "TexturesQuality",  "VsyncQuality"};
// Leaves out the four mode values, which get real numbers, and "WindowMode" and "ShowShift", which
// the first run does not write.
constexpr const char* kZeroedOnFirstRun[] = {"VsyncQuality",       "ShadowsQuality",      "WaterQuality",
                                             "ParticlesQuality",   "PostprocessQuality",  "AntialiasingQuality",
                                             "AnisotropyQuality",  "Aspect",              "TexturesQuality"};

}  // namespace

std::span<const char* const> displayOptionNames() { return kOptions; }

void registerDisplayOptions() {
  vels::addOptionGroup(kDisplayOptionGroup);
  for (const char* name : kOptions) vels::addIntOption(kDisplayOptionGroup, name);
}

void writeDefaultDisplayOptions(std::int32_t resolutionIndex, std::uint32_t width, std::uint32_t height,
                                std::uint32_t bits) {
  vels::writeIntOption(kDisplayOptionGroup, "Resolution", resolutionIndex);
  vels::writeIntOption(kDisplayOptionGroup, "XResolution", static_cast<std::int32_t>(width));
  vels::writeIntOption(kDisplayOptionGroup, "YResolution", static_cast<std::int32_t>(height));
  vels::writeIntOption(kDisplayOptionGroup, "BPP", static_cast<std::int32_t>(bits));
  for (const char* name : kZeroedOnFirstRun) vels::writeIntOption(kDisplayOptionGroup, name, 0);
}

bool readDisplayOptions(DisplaySettings* settings) {
  std::int32_t width = 0, height = 0, bits = 0, windowed = 0;
  // Reading into locals first keeps the caller's settings untouched when a value is missing.
  if (!vels::getIntOption(kDisplayOptionGroup, "XResolution", &width) ||
      !vels::getIntOption(kDisplayOptionGroup, "YResolution", &height) ||
      !vels::getIntOption(kDisplayOptionGroup, "BPP", &bits) ||
      !vels::getIntOption(kDisplayOptionGroup, "WindowMode", &windowed))
    return false;
  settings->width = static_cast<std::uint32_t>(width);
  settings->height = static_cast<std::uint32_t>(height);
  // A height of 0 gives ratio 0 instead of a division by zero; 1280 x 720 gives about 1.78.
  settings->aspectRatio = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  settings->bitsPerPixel = bits;
  settings->windowed = windowed != 0;
  return true;
}

}  // namespace gfx::system
