/*
 * Keeps a fixed table of named shaders whose objects live inside the blobs they came from.
 * Registration relocates a blob in place, checks it and only then takes the next entry, so the
 * entries below count_ are complete. registerShaderCopy runs the same path on its own allocation
 * and then marks the entry owned. A blob that is not owned must outlive the manager, because
 * lookups return pointers into it and the destructor writes to it.
 */
#include "gfx/shader/shader_manager.h"

#include <cstring>
#include <new>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/shader/hw_shader.h"

namespace gfx {

namespace {
constexpr std::align_val_t kBlobAlignment{16};
}

ShaderManager::ShaderManager() = default;

ShaderManager::~ShaderManager() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    if (!e.image) continue;
    datacompile::ImageRelocator r;
    // The blob's last four bytes hold the root offset, outside the image.
    r.unrelocate(e.image, e.size - 4);
    // Only copies from registerShaderCopy are freed, with the alignment they were allocated with;
    // the other blobs stay with the caller.
    if (e.owned) ::operator delete(e.image, kBlobAlignment);
  }
  count_ = 0;
}

bool ShaderManager::registerShaderSpec(const char* name, void* blob, std::size_t size) {
  if (!name || std::strlen(name) >= kNameSize) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "shader name \"%.64s...\" is longer than %u characters", name ? name : "",
                  kNameSize - 1);
    return false;
  }
  if (!blob) return false;
  if (count_ >= kMaxShaders) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "shader \"%s\" not registered: the table holds %u shaders", name,
                  kMaxShaders);
    return false;
  }
  datacompile::ImageRelocator r;
  HWShader* shader = r.relocateBlob<HWShader>(blob, size);
  if (!shader) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "shader \"%s\" not registered: its blob is not a shader image", name);
    return false;
  }
  const char* reason = nullptr;
  if (!shader->checkBindings(&reason)) {
    datacompile::ImageRelocator undo;
    // Relocation has already changed the caller's bytes, so it is undone before the blob is
    // refused.
    undo.unrelocate(blob, size - 4);
    vel::logSinkf(vel::MSG_ERROR, "gfx", "shader \"%s\" not registered: %s", name, reason);
    return false;
  }
  Entry& e = entries_[count_++];
  std::memcpy(e.name, name, std::strlen(name) + 1);
  e.shader = shader;
  e.image = blob;
  e.size = size;
  e.owned = false;
  return true;
}

bool ShaderManager::registerShaderCopy(const char* name, const void* blob, std::size_t size) {
  if (!blob) return false;
  void* copy = ::operator new(size, kBlobAlignment, std::nothrow);
  if (!copy) return false;
  std::memcpy(copy, blob, size);
  if (!registerShaderSpec(name, copy, size)) {
    ::operator delete(copy, kBlobAlignment);
    return false;
  }
  // The entry just registered is the last one; from here on the destructor frees the copy.
  entries_[count_ - 1].owned = true;
  return true;
}

Shader* ShaderManager::findShader(const char* name) const {
  if (!name) return nullptr;
  for (std::uint32_t i = 0; i < count_; ++i)
    if (std::strcmp(entries_[i].name, name) == 0) return entries_[i].shader;
  return nullptr;
}

}  // namespace gfx
