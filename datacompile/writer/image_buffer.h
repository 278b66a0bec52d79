#pragma once

#include <cstddef>

namespace datacompile {

// A zero-filled block of the system default pool at an alignment of its own,
// where the image writer puts an image and the relocator works on it.
class ImageBuffer {
 public:
  ImageBuffer() = default;
  ~ImageBuffer() { reset(); }
  ImageBuffer(ImageBuffer&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr, other.size_ = 0; }
  ImageBuffer& operator=(ImageBuffer&& other) noexcept;
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;

  // False when the pool refuses; the buffer is then empty.
  bool allocate(std::size_t size, std::size_t alignment);
  void reset();

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace datacompile
