/*
 * Supports loading compiled images out of sections and turning them back into offsets on release.
 * A load publishes its loader and tag in one global context while pointers are fixed up, so that
 * fix-up code can resolve references to other sections, then records the image's root with the
 * loader. Release drops that root and reverses the relocation. Load and unload must start from the
 * same reader position over the same bytes, since the image's place is computed from both.
 */
#include "scene/import_context.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "datacompile/image/image_format.h"
#include "scene/sbf_loader_fast.h"

namespace sbf2 {

namespace {

ImportContext gContext;

}  // namespace

void* ImportContext::resolveReference(std::uint32_t reference) const {
  // The qualification is needed: inside the member, the plain name would find the member itself
  // and hide the free function.
  return sbf2::resolveReference(loader, reference, tag);
}

ImportContext currentImportContext() { return gContext; }

void* resolveReference(SBF_LOADER_FAST* loader, std::uint32_t reference, std::uint32_t tag) {
  void* data = nullptr;
  std::uint32_t size = 0;
  // Reference 0 means none. The section's data and size are discarded; the call only establishes
  // that the reference resolves before its root is asked for.
  if (reference == 0 || !loader || !loader->resolveReference(reference, &data, &size, tag)) return nullptr;
  return loader->getReferenceRoot(reference);
}

void detail::setImportContext(ImportContext context) { gContext = context; }

bool detail::SectionKeptFields::accept(const std::byte* field) {
  std::uintptr_t stored;
  std::memcpy(&stored, field, sizeof stored);
  // Fields holding 0 are already empty and need no second look. The stored value is remembered to
  // tell later whether the load replaced it.
  if (stored != 0) fields_.push_back({const_cast<std::byte*>(field), stored});
  return true;
}

void detail::SectionKeptFields::emptyUnbound() {
  for (const Field& f : fields_) {
    std::uintptr_t now;
    std::memcpy(&now, f.at, sizeof now);
    // An unchanged value means that no pass bound the field, so it still holds file bytes. The
    // recorded addresses must still be valid, so this runs right after relocation.
    if (now == f.stored) std::memset(f.at, 0, sizeof now);
  }
}

void setReferenceRootOf(SBF_LOADER_FAST* loader, std::uint32_t tag, void* root) {
  if (loader) loader->setReferenceRoot(tag, root);
}

namespace {

// Where the image of a stream-form image at `start` begins: behind its root
// offset word, aligned in memory. False when that lies past the end.
bool streamImageAt(const std::byte* bytes, std::size_t start, std::size_t end, std::size_t* imageAt) {
  // Rounds up to a multiple of 4: start 5 gives 8, so the offset word fills 8 to 11 and the image
  // begins at 12 or later.
  std::size_t at = (start + 3) & ~std::size_t{3};
  if (!bytes || at > end || end - at < 4) return false;
  auto base = reinterpret_cast<std::uintptr_t>(bytes);
  // The address is aligned, not the offset, so the result depends on where the section lies in
  // memory.
  std::uintptr_t image = (base + at + 4 + datacompile::kStreamImageAlignment - 1) & ~(datacompile::kStreamImageAlignment - 1);
  *imageAt = static_cast<std::size_t>(image - base);
  return *imageAt <= end;
}

}  // namespace

bool inspectDatacompileData(void* data, std::size_t start, std::size_t size, datacompile::ImageRelocator* image) {
  auto* bytes = static_cast<std::byte*>(data);
  std::size_t imageAt = 0;
  return streamImageAt(bytes, start, size, &imageAt) && image->inspect(bytes + imageAt, size - imageAt);
}

bool unloadDatacompileData(void* data, fs::FILE_BIN_READER* reader) {
  auto* bytes = static_cast<std::byte*>(data);
  std::size_t end = static_cast<std::size_t>(reader->GetFileSize());
  std::size_t imageAt = 0;
  // The reader must stand where the load began, not behind the image; on failure it is not moved.
  if (!streamImageAt(bytes, static_cast<std::size_t>(reader->Tell()), end, &imageAt)) return false;
  datacompile::ImageRelocator relocator;
  if (!relocator.unrelocate(bytes + imageAt, end - imageAt)) return false;
  reader->Seek(static_cast<std::int64_t>(imageAt + relocator.length()), fs::FS_SEEK_SET);
  return true;
}

namespace {

// strchr also matches the terminator, so the type[0] test keeps an empty name from getting "An".
const char* articleOf(const char* type) { return type && std::strchr("AEIOU", type[0]) && type[0] ? "An" : "A"; }

}  // namespace

bool detail::acceptsRecordVersion(std::uint32_t version, std::uint32_t expected, const char* channel,
                                  const char* type) {
  if (version == expected) return true;
  vel::logSinkf(vel::MSG_ERROR, channel, "%s \"%s\" section of version %u is declined (version %u is read)",
                articleOf(type), type, version, expected);
  return false;
}

void detail::reportRefusedImage(const char* channel, const char* type) {
  vel::logSinkf(vel::MSG_ERROR, channel, "%s \"%s\" section whose image is refused", articleOf(type), type);
}

bool isSectionRoot(const void* section, fs::FILE_BIN_READER* reader, const void* object) {
  std::uint32_t root = 0;
  if (!section || !object || !reader || reader->GetFileSize() < sizeof root) return false;
  auto* bytes = static_cast<const std::uint8_t*>(section);
  // The section's first four bytes are an offset from its start: a value of 16 puts the root at
  // section + 16.
  std::memcpy(&root, bytes, sizeof root);
  return static_cast<const std::uint8_t*>(object) == bytes + root;
}

void releaseRecordSection(SBF_LOADER_FAST* loader, void* section, fs::FILE_BIN_READER* reader, std::uint32_t tag) {
  // The root is forgotten first, so that the loader no longer hands out a record whose pointers
  // are being turned into offsets.
  setReferenceRootOf(loader, tag, nullptr);
  unloadDatacompileData(section, reader);
}

}  // namespace sbf2
