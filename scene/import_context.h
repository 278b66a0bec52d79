#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "fs/streams/file_bin_reader.h"

namespace sbf2 {

class SBF_LOADER_FAST;

// The loader and section a compiled-data image is being loaded for, so that
// code fixing the image's objects up can resolve the section references stored in it.
struct ImportContext {
  SBF_LOADER_FAST* loader = nullptr;
  std::uint32_t tag = 0;  // the section reference of the image

  // The root object of the image in the referenced section; null for 0, for a
  // section that is not imported or whose file is not loaded.
  void* resolveReference(std::uint32_t reference) const;
};

// Both halves 0 while no image is being loaded.
ImportContext currentImportContext();
void* resolveReference(SBF_LOADER_FAST* loader, std::uint32_t reference, std::uint32_t tag);

namespace detail {
void setImportContext(ImportContext context);

// The kept fields of a section's image (handle slots and the like): no
// data-file loader fills them, so they hold what the file stored, which the
// load passes read as section references. A field no pass replaced still
// holds file bytes afterwards and is emptied, so that nothing releases or
// follows them as a handle.
class SectionKeptFields final : public datacompile::KeptFields {
 public:
  bool accept(const std::byte* field) override;
  bool complete() override { return true; }
  void emptyUnbound();

 private:
  struct Field {
    std::byte* at;
    std::uintptr_t stored;
  };
  std::vector<Field> fields_;
};
}  // namespace detail

// Loads the stream-form image of root type T at the reader's position in the
// section [data, data + section size) with {loader, tag} as the current
// context, keeps its root in the section's root slot and moves the reader
// behind the image. The root, or null when the image is refused.
template <typename T>
T* loadDatacompileData(SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t tag);

// Turns the image at the reader's position back into offsets (from the release call).
bool unloadDatacompileData(void* data, fs::FILE_BIN_READER* reader);

// Reads the block table of the stream-form image that loadDatacompileData
// relocated from the reader position `start` of a section of `size` bytes,
// so that checks of the loaded objects can look them up; false when there is
// no relocated image there.
bool inspectDatacompileData(void* data, std::size_t start, std::size_t size, datacompile::ImageRelocator* image);

void setReferenceRootOf(SBF_LOADER_FAST* loader, std::uint32_t tag, void* root);

// Sections of one record image: the record of a section of the named type
// that the importer reads in one version, loaded as loadDatacompileData
// does. Null, reported on the channel, for another version or a refused image.
template <typename T>
T* importRecordSection(SBF_LOADER_FAST* loader, std::uint32_t version, std::uint32_t expected, void* section,
                       fs::FILE_BIN_READER* reader, std::uint32_t tag, const char* channel, const char* type);
// Whether the object is the root record of the section's image: a release
// forgets only its own section's record, a later one may be in use.
bool isSectionRoot(const void* section, fs::FILE_BIN_READER* reader, const void* object);
// Forgets the section's root and turns its image back into offsets.
void releaseRecordSection(SBF_LOADER_FAST* loader, void* section, fs::FILE_BIN_READER* reader, std::uint32_t tag);

namespace detail {
bool acceptsRecordVersion(std::uint32_t version, std::uint32_t expected, const char* channel, const char* type);
void reportRefusedImage(const char* channel, const char* type);
}  // namespace detail

template <typename T>
T* loadDatacompileData(SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t tag) {
  std::size_t position = static_cast<std::size_t>(reader->Tell());
  std::size_t end = static_cast<std::size_t>(reader->GetFileSize());
  detail::setImportContext(ImportContext{loader, tag});
  datacompile::ImageRelocator relocator;
  detail::SectionKeptFields kept;
  T* root = relocator.relocateStream<T>(static_cast<std::byte*>(data), &position, end, &kept);
  detail::setImportContext(ImportContext{});
  if (!root) return nullptr;
  kept.emptyUnbound();
  setReferenceRootOf(loader, tag, root);
  reader->Seek(static_cast<std::int64_t>(position), fs::FS_SEEK_SET);
  return root;
}

template <typename T>
T* importRecordSection(SBF_LOADER_FAST* loader, std::uint32_t version, std::uint32_t expected, void* section,
                       fs::FILE_BIN_READER* reader, std::uint32_t tag, const char* channel, const char* type) {
  if (!detail::acceptsRecordVersion(version, expected, channel, type)) return nullptr;
  T* record = loadDatacompileData<T>(loader, section, reader, tag);
  if (!record) detail::reportRefusedImage(channel, type);
  return record;
}

}  // namespace sbf2
