#pragma once

// stb_image, built into the one test source that includes this, to read back what we wrote.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <string>

#include "platform/gpu/testing/gpu_fixture.h"

namespace gfx::testing {

// A PNG file as ARGB pixels; false when it cannot be read. Built with stb
// into that one source, so other sources of the test may declare it.
bool readPng(const std::string& path, platform::gpu::testing::Image* out) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* rgba = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!rgba) return false;
  *out = platform::gpu::testing::Image(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  for (std::size_t i = 0; i < out->pixels.size(); ++i) {
    const stbi_uc* p = rgba + 4 * i;
    out->pixels[i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  stbi_image_free(rgba);
  return true;
}

}  // namespace gfx::testing
