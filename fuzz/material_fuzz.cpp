// Materials come with level data: a blob image whose root is a material, its
// shader record beside it. Whatever the image claims, loading it and then
// using every parameter the shader names (and some it does not) must stay
// inside the value block and the texture handles.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "core/log/tracers.h"
#include "datacompile/image/image_format.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/writer/image_buffer.h"
#include "math/types/color.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "material_types.h"

namespace {

void useEveryParameter(gfx::Material& m) {
  static math::Matrix44 matrices[8];
  static float floats[64];
  static const std::uint32_t words[4] = {1, 2, 3, 4};
  std::uint32_t out[4];
  gfx::Shader* shader = m.getShader();
  auto count = static_cast<std::int32_t>(shader->getParamCount());
  for (std::int32_t i = -1; i <= count; ++i) {
    m.setFloat(i, 1.0f);
    m.setFloatArray(i, floats, 64);
    m.getFloatArray(i, floats, 64);
    m.setColor(i, math::Color{1, 1, 1, 1});
    m.setAffineMatrixArray(i, matrices, 8);
    m.setWords(i, words, 4);
    m.getWords(i, out, 4);
    m.setBool(i, m.getBool(i));
    m.setSamplerState(i, m.getSamplerState(i));
    m.setTexture(i, nullptr);
    m.getTexture(i);
  }
  gfx::Material* copy = gfx::Material::clone(&m, nullptr);
  if (copy) {
    copy->isEqual(m);
    gfx::Material::destroy(copy, nullptr);
  }
  if (gfx::Material* fresh = shader->createMaterial()) {
    fresh->copyFrom(m);
    delete fresh;
  }
}

// The data-file loader fills the handle slots of an image before relocation;
// here they start empty. Inputs with blocks of other types, whose handles
// this does not find, are skipped.
bool emptyHandles(std::byte* image, std::size_t size) {
  constexpr std::uint64_t kTable = datacompile::imageTableOffset(sizeof(void*));
  constexpr std::uint64_t kEntry = datacompile::imageEntrySize(sizeof(void*));
  std::uint32_t header;
  if (size < sizeof header) return true;
  std::memcpy(&header, image, sizeof header);
  std::uint64_t count = header >> datacompile::kImageCountShift;
  std::uint64_t alignment = std::uint64_t{1} << (header & datacompile::kImageAlignmentMask);
  if (kTable + kEntry * count > size) return true;
  std::uint64_t at = (kTable + kEntry * count + alignment - 1) / alignment * alignment;
  const std::uint64_t allowed[] = {datacompile::rttiDefOf<gfx::Material>(),
                                   datacompile::rttiDefOf<fuzzdata::MaterialShader>(),
                                   datacompile::rttiDefOf<gfx::Shader::ParamInfo>()};
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t type;
    std::uint32_t bytes;
    std::memcpy(&type, image + kTable + kEntry * i, sizeof type);
    std::memcpy(&bytes, image + kTable + kEntry * i + sizeof type, sizeof bytes);
    if (type == datacompile::rttiDefOf<datamng::ExtPointerData>()) {
      if (at <= size && bytes <= size - at) std::memset(image + at, 0, bytes);
    } else if (type != 0 && std::find(std::begin(allowed), std::end(allowed), type) == std::end(allowed)) {
      return false;
    }
    at += bytes;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Refusals are the expected outcome here; a silent tracer keeps them off standard error.
  static vel::LogTracerOutput quiet;
  static const bool registered = (vel::registerLogTracer(&quiet), true);
  static_cast<void>(registered);
  datacompile::ImageBuffer buffer;
  if (!buffer.allocate(size ? size : 1, 64)) return 0;
  if (size) std::memcpy(buffer.data(), data, size);
  if (!emptyHandles(buffer.data(), size)) return 0;
  datacompile::ImageRelocator relocator;
  gfx::Material* m = relocator.relocateBlob<gfx::Material>(buffer.data(), size);
  if (!m) return 0;
  useEveryParameter(*m);
  relocator.unrelocate(buffer.data(), size - 4);
  return 0;
}
