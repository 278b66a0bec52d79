/*
 * Turns "Widget" sections into named prototypes the factory can build from. OnDataImport() loads
 * the image, copies it to the heap and stores the copy in a fixed table under its loader and
 * reference, where getProto() looks names up. OnRelease() takes the entry down again; a refused
 * section has none, so its release does nothing.
 */
#include "gui/widget/widget_importer.h"

#include <memory>
#include <new>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_file.h"
#include "gui/widget/widget_proto.h"
#include "scene/import_context.h"

namespace widget::gui {

namespace {
constexpr char kChannel[] = "GUI:Widget";
}  // namespace

WidgetImporter::WidgetImporter() : sbf2::HDL_IMPORT("Widget") {}

WidgetImporter::~WidgetImporter() {
  for (std::uint32_t i = 0; i < count_; ++i) delete entries_[i].proto;
  count_ = 0;
}

std::int32_t WidgetImporter::find(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) const {
  for (std::uint32_t i = 0; i < count_; ++i)
    if (entries_[i].loader == loader && entries_[i].reference == reference) return static_cast<std::int32_t>(i);
  return -1;
}

// A full table refuses the section before anything is loaded: a prototype
// it could not record would never be found nor freed. A source file named in
// the image replaces the compiled tree when it loads; either belongs to the
// entry.
bool WidgetImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                  fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"Widget\" section of version %u is declined (version %u is read)",
                  version, kVersion);
    return false;
  }
  if (find(loader, reference) >= 0) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"Widget\" section is declined: it is imported already");
    return false;
  }
  if (count_ == kCapacity) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"Widget\" section is declined: %u are imported already", kCapacity);
    return false;
  }
  // Kept so that a refused clone can put the reader back where loading began before the image is
  // unloaded.
  std::int64_t start = reader->Tell();
  WidgetProtoRecord* root = sbf2::loadDatacompileData<WidgetProtoRecord>(loader, data, reader, reference);
  if (!root) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"Widget\" section holds no widget image that can be loaded");
    return false;
  }
  const char* why = nullptr;
  std::unique_ptr<WidgetProto> proto(cloneWidgetRecord(*root, &why));
  if (!proto) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"Widget\" section is refused: %s", why ? why : "memory ran out");
    // The stored root is cleared first, so the reference does not point into an image about to go.
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    reader->Seek(start, fs::FS_SEEK_SET);
    sbf2::unloadDatacompileData(data, reader);
    return false;
  }
  if (root->sourceFile) {
    std::unique_ptr<WidgetProto> fresh(new (std::nothrow) WidgetProto);
    // A source file that fails to load leaves the compiled copy in place.
    if (fresh && fresh->load(root->sourceFile)) proto = std::move(fresh);
  }
  entries_[count_++] = Entry{loader, reference, proto.release()};
  return true;
}

void WidgetImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                               std::uint32_t reference) {
  std::int32_t at = find(loader, reference);
  if (at < 0) return;
  WidgetProto* proto = entries_[at].proto;
  // Widgets point at their prototype, so they are destroyed before it; the factory may already be
  // gone.
  if (WidgetFactory::exists()) WidgetFactory::get()->destroyForPrototype(proto);
  delete proto;
  // Closing the gap keeps the import order, which decides between equal names in getProto(): with
  // A, B, C and B released, C moves from slot 2 to slot 1 and the count becomes 2.
  for (std::uint32_t i = static_cast<std::uint32_t>(at) + 1; i < count_; ++i) entries_[i - 1] = entries_[i];
  --count_;
  sbf2::setReferenceRootOf(loader, reference, nullptr);
  sbf2::unloadDatacompileData(data, reader);
}

WidgetProto* WidgetImporter::getProto(const char* name) const {
  if (!name) return nullptr;
  // An entry without a name is skipped, and of names that differ just in letter case the earliest
  // import answers.
  for (std::uint32_t i = 0; i < count_; ++i)
    if (entries_[i].proto->name && cstl::compareNoCase(entries_[i].proto->name, name) == 0) return entries_[i].proto;
  return nullptr;
}

}  // namespace widget::gui
