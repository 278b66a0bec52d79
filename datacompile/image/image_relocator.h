#pragma once

#include <cstddef>
#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/image/image_format.h"
#include "datacompile/image/type_checks.h"
#include "datacompile/rtti/rtti_record.h"

namespace datacompile {

// Relocates a compiled-data image in place and releases it again. Nothing of
// an image is trusted: the header, the block table and every stored pointer
// are checked first, and an image that fails is refused (false, a reported
// reason) with every byte left as it was. Then the relocation turns block
// types into record addresses and offsets into pointers, lets each type fix
// its objects up, and runs the load passes. One relocator per relocation or
// release, on the stack; nothing is allocated.
class ImageRelocator {
 public:
  // Limits that fail cleanly: members visited under one top-level object, and
  // blocks in one image (no more than the type table has types).
  static constexpr std::uint32_t kTemporaryEntries = 1024;
  static constexpr std::uint32_t kMaxBlocks = kImageBlockLimit;

  ImageRelocator() = default;
  ImageRelocator(const ImageRelocator&) = delete;
  ImageRelocator& operator=(const ImageRelocator&) = delete;

  // image is at most `available` bytes long. With `kept`, every kept field
  // must be one it accepts, and it must be complete, or the image is refused.
  bool relocate(void* image, std::size_t available, KeptFields* kept = nullptr);
  // Runs every object's undo function, the last object of the last block
  // first, each object before its members. Only for an image this system
  // relocated and has not released.
  bool unrelocate(void* image, std::size_t available);

  // Blob form: the image from the first byte, its root offset in the last four.
  // The root must be an object of T; returns it, or null when refused.
  template <typename T>
  T* relocateBlob(void* blob, std::size_t size) {
    return static_cast<T*>(relocateBlobAs(blob, size, recordOf<T>()));
  }
  // Stream form, at *position inside the section data [data, data + end);
  // *position moves behind the image. Returns the root T, or null when
  // refused. `kept` as for relocate.
  template <typename T>
  T* relocateStream(std::byte* data, std::size_t* position, std::size_t end, KeptFields* kept = nullptr) {
    return static_cast<T*>(relocateStreamAs(data, position, end, recordOf<T>(), kept));
  }

  // Reads the block table of an image this system relocated, changing
  // nothing, so that objectAt() answers for it (a loaded block whose root's
  // type is to be checked). False, reported, for anything else.
  bool inspect(void* image, std::size_t available);

  std::size_t length() const { return static_cast<std::size_t>(length_); }
  void* image() const { return image_; }
  void* toPointer(std::uint64_t offset) const { return image_ + offset; }
  // The object of type T at offset in the relocated image, or null when none is there.
  template <typename T>
  T* objectAt(std::uint64_t offset) const {
    return holdsObject(offset, recordOf<T>()) ? static_cast<T*>(toPointer(offset)) : nullptr;
  }
  // The same for an address inside the relocated image.
  template <typename T>
  T* objectAt(const void* address) const {
    auto at = static_cast<const std::byte*>(address);
    if (!image_ || at < image_ || static_cast<std::uint64_t>(at - image_) >= length_) return nullptr;
    return objectAt<T>(static_cast<std::uint64_t>(at - image_));
  }
  // Whether an address of the relocated image starts an object of a typed
  // block, whatever its type.
  bool isObjectStart(const void* address) const;

 private:
  friend class FieldVisitor;

  struct TemporaryEntry {
    std::uint16_t type;
    std::uint16_t next;
    std::byte* address;
  };

  bool relocateChecked(std::byte* image, std::size_t available, std::uint64_t rootOffset, const RttiRecord* root,
                       KeptFields* kept = nullptr);
  void* relocateBlobAs(void* blob, std::size_t size, const RttiRecord* root);
  void* relocateStreamAs(std::byte* data, std::size_t* position, std::size_t end, const RttiRecord* root,
                         KeptFields* kept);
  bool readStoredImage(std::byte* image, std::size_t available);
  bool readRelocatedImage(std::byte* image, std::size_t available);
  bool readHeader(std::byte* image, std::size_t available, std::uint32_t* header);
  bool checkObjects(const RttiRecord* root, std::uint64_t rootOffset, KeptFields* kept);
  bool refuse(const char* why, std::uint64_t offset);
  bool holdsObject(std::uint64_t offset, const RttiRecord* wanted) const;

  void fixupWalk();
  void runPasses();
  void passStep(const RttiRecord* r, std::byte* object, std::uint8_t bit);
  void undoStep(const RttiRecord* r, std::byte* object);
  void addField(FieldVisitor& parent, const FieldVisitor& member);
  void buildChain(const FieldVisitor& v);

  std::byte* image_ = nullptr;
  std::uint64_t length_ = 0;
  std::uint64_t dataStart_ = 0;
  std::uint8_t passMask_ = 0;
  std::uint32_t temporaryCount_ = 0;
  std::uint32_t blockCount_ = 0;
  TemporaryEntry temporary_[kTemporaryEntries];
  BlockInfo blocks_[kMaxBlocks];
};

}  // namespace datacompile
