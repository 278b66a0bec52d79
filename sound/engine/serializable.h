#pragma once

#include <cstdint>

#include "core/mem/pool.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/describe.h"

namespace sound::engine {

// The root of a loaded sound image (a project or a bank) keeps the image's
// buffer and byte size here; both are empty in a stored image.
struct Serializable {
  static constexpr const char* kRttiName = "sound::engine::Serializable";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::runtime(&Serializable::image), &Serializable::imageSize);
  }

  // Undoes the image this object is the root of and frees its buffer to the
  // pool it was loaded into. The object lies in that buffer: it is gone after.
  void unload(const mem::PoolRef& pool);

  void* image = nullptr;
  std::uint32_t imageSize = 0;
};

namespace detail {

// The file at path of the file tree, read whole into a 16-aligned block of
// pool; null, with a report, when it is missing, empty or cannot be read whole.
void* readImage(const char* path, const mem::PoolRef& pool, std::uint32_t* size);
void freeImage(void* block, const mem::PoolRef& pool);
void reportRefused(const char* path);

}  // namespace detail

// Loads the blob image at path with its root of type Root, which check(root,
// relocator) must also accept. Null, with a report, when it cannot be read or
// is refused; nothing stays allocated then.
template <typename Root, typename Check>
Root* loadImage(const char* path, const mem::PoolRef& pool, Check check) {
  std::uint32_t size = 0;
  void* block = detail::readImage(path, pool, &size);
  if (!block) return nullptr;
  datacompile::ImageRelocator relocator;
  Root* root = relocator.relocateBlob<Root>(block, size);
  if (root && !check(*root, static_cast<const datacompile::ImageRelocator&>(relocator))) {
    relocator.unrelocate(block, size);
    root = nullptr;
  }
  if (!root) {
    detail::reportRefused(path);
    detail::freeImage(block, pool);
    return nullptr;
  }
  root->image = block;
  root->imageSize = size;
  return root;
}

}  // namespace sound::engine
