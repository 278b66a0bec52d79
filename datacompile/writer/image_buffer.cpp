/*
 * Keeps one pool block under a single owner: assignment and allocation both free the old block
 * through reset() before taking another.
 */
#include "datacompile/writer/image_buffer.h"

#include <cstring>

#include "datacompile/block/block.h"

namespace datacompile {

ImageBuffer& ImageBuffer::operator=(ImageBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

bool ImageBuffer::allocate(std::size_t size, std::size_t alignment) {
  reset();
  // Zero bytes count as success with data() null, so callers must test the result, not the
  // pointer.
  if (size == 0) return true;
  data_ = static_cast<std::byte*>(allocBlockAligned(alignment, size));
  if (!data_) return false;
  std::memset(data_, 0, size);
  size_ = size;
  return true;
}

void ImageBuffer::reset() {
  if (data_) freeBlockAligned(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace datacompile
