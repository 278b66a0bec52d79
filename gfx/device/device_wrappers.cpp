/*
 * Forwards shader constants, textures, programs and vertex declarations to the device that the
 * render device facade holds at the moment of the call. Shader pairs have a longer path: the text
 * is cut out of each blob, both programs are compiled and then linked, and a failure at any step
 * releases what was already made.
 */
#include "gfx/device/device_wrappers.h"

#include <string>

#include "gfx/device/render_device.h"

namespace gfx::win32 {

namespace gpu = platform::gpu;

namespace {

// Null when either the facade or its device is absent. Callers fetch it anew each time and keep no
// pointer between calls.
gpu::Device* current() {
  system::RenderDevice* facade = system::RenderDevice::get();
  return facade ? facade->device : nullptr;
}

constexpr std::size_t kBlobHeader = 4;

// The text after the blob's header word; the blob need not end in a zero.
bool programText(const void* blob, std::size_t size, std::string* text) {
  // A blob of exactly four bytes holds no text and is refused too.
  if (!blob || size <= kBlobHeader) return false;
  const char* begin = static_cast<const char*>(blob) + kBlobHeader;
  text->assign(begin, size - kBlobHeader);
  // Cuts at the first zero, if there is one: a 10-byte blob with the header, "abc", a zero and
  // "xy" yields "abc".
  text->resize(text->find('\0') == std::string::npos ? text->size() : text->find('\0'));
  return true;
}

}  // namespace

Result setVertexShaderConstantsF(std::uint32_t start, const float* data, std::uint32_t count) {
  gpu::Device* d = current();
  return d ? d->setVertexShaderConstantF(start, data, count) : gpu::ERR_INVALIDCALL;
}

Result setPixelShaderConstantsF(std::uint32_t start, const float* data, std::uint32_t count) {
  gpu::Device* d = current();
  return d ? d->setPixelShaderConstantF(start, data, count) : gpu::ERR_INVALIDCALL;
}

Result setVertexShaderConstantsI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  gpu::Device* d = current();
  return d ? d->setVertexShaderConstantI(start, data, count) : gpu::ERR_INVALIDCALL;
}

Result setPixelShaderConstantsI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  gpu::Device* d = current();
  return d ? d->setPixelShaderConstantI(start, data, count) : gpu::ERR_INVALIDCALL;
}

Result setVertexShaderConstantB(std::uint32_t reg, const std::int32_t* data) {
  gpu::Device* d = current();
  return d ? d->setVertexShaderConstantB(reg, data, 1) : gpu::ERR_INVALIDCALL;
}

Result setPixelShaderConstantB(std::uint32_t reg, const std::int32_t* data) {
  gpu::Device* d = current();
  return d ? d->setPixelShaderConstantB(reg, data, 1) : gpu::ERR_INVALIDCALL;
}

Result setTexture(std::uint32_t sampler, gpu::TextureHandle texture) {
  gpu::Device* d = current();
  return d ? d->setTexture(sampler, texture) : gpu::ERR_INVALIDCALL;
}

Result setVertexTexture(std::uint32_t n, gpu::TextureHandle texture) {
  gpu::Device* d = current();
  // Vertex samplers share setTexture's numbering with the pixel samplers, starting at this base.
  return d ? d->setTexture(gpu::kVertexSamplerBase + n, texture) : gpu::ERR_INVALIDCALL;
}

bool createShaderPair(ShaderPair* pair, const void* vertexBlob, std::size_t vertexSize, const void* pixelBlob,
                      std::size_t pixelSize, ShaderPairError* error) {
  // Stands in when the caller passes no error, so the steps below can write to it unconditionally.
  ShaderPairError ignored;
  if (!error) error = &ignored;
  *error = {};
  gpu::Device* d = current();
  if (!d) {
    error->step = ShaderPairError::kNoDevice;
    return false;
  }
  std::string vertexText, pixelText;
  // A null pair is reported as kBlob as well.
  if (!pair || !programText(vertexBlob, vertexSize, &vertexText) ||
      !programText(pixelBlob, pixelSize, &pixelText)) {
    error->step = ShaderPairError::kBlob;
    return false;
  }
  // Built in a local, so the caller's pair is left untouched unless all three steps succeed.
  ShaderPair made;
  if (d->createVertexShader(vertexText.c_str(), &made.vertex) != gpu::OK) {
    *error = {ShaderPairError::kVertex, d->lastShaderLog()};
    return false;
  }
  if (d->createPixelShader(pixelText.c_str(), &made.pixel) != gpu::OK) {
    *error = {ShaderPairError::kPixel, d->lastShaderLog()};
    // The driver's message is fetched before this release, while the failed compile is still the
    // device's latest shader operation.
    d->release(made.vertex);
    return false;
  }
  if (d->linkShaders(made.vertex, made.pixel) != gpu::OK) {
    *error = {ShaderPairError::kLink, d->lastShaderLog()};
    d->release(made.vertex);
    d->release(made.pixel);
    return false;
  }
  *pair = made;
  return true;
}

Result bindShaderPair(const ShaderPair& pair) {
  gpu::Device* d = current();
  if (!d) return gpu::ERR_INVALIDCALL;
  // Both programs are set even if the first call fails; the vertex result takes precedence in the
  // answer.
  Result r = d->setVertexShader(pair.vertex);
  Result p = d->setPixelShader(pair.pixel);
  return r != gpu::OK ? r : p;
}

void releaseShaderPair(ShaderPair* pair) {
  gpu::Device* d = current();
  // Without a device the pair keeps its handles; they are cleared only after both have been
  // released.
  if (!d || !pair) return;
  d->release(pair->vertex);
  d->release(pair->pixel);
  *pair = {};
}

}  // namespace gfx::win32

namespace gfx {

// Lives here despite its outer namespace because current() is visible only within this source
// file.
platform::gpu::Result setVertexDeclaration(platform::gpu::DeclarationHandle declaration) {
  platform::gpu::Device* d = win32::current();
  return d ? d->setVertexDeclaration(declaration) : platform::gpu::ERR_INVALIDCALL;
}

}  // namespace gfx
