#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gfx/tex/device_texture.h"
#include "gfx/tex/level_layout.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/device.h"
#include "platform/window/window.h"
#include "tools/texconv/texconv.h"

// Loading a 1024 x 1024 DXT5 texture with its eleven mip levels: uploaded
// compressed, as on a driver with S3TC, beside the fallback of decoding it with
// libsquish and uploading A8R8G8B8; and the compressed upload straight to
// OpenGL as the peer of the first. Each load ends with glFinish, so the
// driver's work is in the time; one iteration is one texture.
namespace {

namespace gpu = platform::gpu;

constexpr std::uint32_t kEdge = 1024;

const tools::texconv::Converted& dxt5() {
  static const tools::texconv::Converted texture = [] {
    tools::texconv::Picture p;
    p.width = p.height = kEdge;
    p.rgba.resize(std::size_t{kEdge} * kEdge * 4);
    for (std::uint32_t y = 0; y < kEdge; ++y)
      for (std::uint32_t x = 0; x < kEdge; ++x) {
        std::uint8_t* px = &p.rgba[(std::size_t{y} * kEdge + x) * 4];
        px[0] = static_cast<std::uint8_t>(x);
        px[1] = static_cast<std::uint8_t>(y);
        px[2] = static_cast<std::uint8_t>((x ^ y) >> 2);
        px[3] = static_cast<std::uint8_t>(x + y);
      }
    tools::texconv::Options options;
    options.format = gpu::FMT_DXT5;
    tools::texconv::Converted c;
    std::string error;
    if (!tools::texconv::convert({p}, options, &c, &error)) std::abort();
    return c;
  }();
  return texture;
}

// One device over an offscreen window for the whole run.
gpu::Device* device() {
  static std::unique_ptr<gpu::System> system;
  static std::unique_ptr<gpu::Device> made;
  if (!made) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!platform::window::createMainWindow("bench", 64, 64)) return nullptr;
    system = gpu::createGlSystem();
    gpu::PresentParameters p;
    p.width = p.height = 64;
    p.presentInterval = gpu::PRESENT_INTERVAL_IMMEDIATE;
    p.window = platform::window::mainWindow();
    if (system->createDevice(gpu::kCreateHardwareVertexProcessing, p, &made) != gpu::OK) return nullptr;
  }
  return made.get();
}

void load(benchmark::State& state, bool decode) {
  gpu::Device* d = device();
  if (!d || !d->caps().blockCompression) {
    state.SkipWithError("no device with S3TC");
    return;
  }
  const tools::texconv::Converted& c = dxt5();
  gfx::tex::win32::setForceBlockDecode(decode);
  for (auto _ : state) {
    gfx::tex::win32::Texture t(c.width, c.height, "bench", c.format, false, c.levels);
    if (!gfx::tex::win32::createDeviceTexture(*d, t, c.pixels.data(), c.pixels.size(), true)) {
      state.SkipWithError("the texture was refused");
      break;
    }
    glFinish();
    d->release(t.deviceTexture);
  }
  gfx::tex::win32::setForceBlockDecode(false);
}

void BM_Dxt5UploadedCompressed(benchmark::State& state) { load(state, false); }
BENCHMARK(BM_Dxt5UploadedCompressed)->Unit(benchmark::kMillisecond);

void BM_Dxt5DecodedBySquishUploadedAsRgba8(benchmark::State& state) { load(state, true); }
BENCHMARK(BM_Dxt5DecodedBySquishUploadedAsRgba8)->Unit(benchmark::kMillisecond);

// The peer: the same levels through glCompressedTexImage2D in a texture of our own.
void BM_Dxt5StraightToGl(benchmark::State& state) {
  if (!device()) {
    state.SkipWithError("no device");
    return;
  }
  const tools::texconv::Converted& c = dxt5();
  for (auto _ : state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, c.levels - 1);
    const std::uint8_t* at = c.pixels.data();
    for (std::uint32_t level = 0; level < c.levels; ++level) {
      gfx::tex::LevelLayout layout;
      gfx::tex::levelLayout(c.format, c.width, c.height, level, &layout);
      auto w = static_cast<GLsizei>(std::max(1u, kEdge >> level)), h = w;
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w, h, 0,
                             static_cast<GLsizei>(layout.size), at);
      at += layout.size;
    }
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
  }
}
BENCHMARK(BM_Dxt5StraightToGl)->Unit(benchmark::kMillisecond);

}  // namespace
