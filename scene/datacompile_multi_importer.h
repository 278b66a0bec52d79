#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/log/log_sink.h"
#include "scene/hdl_import.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"

namespace sbf2::ext {

// The importer of one section type, one version, whose sections each hold a
// compiled-data image of root type Data; keeps up to Capacity loaded roots
// with the loader and section that brought each. Owner is the singleton that
// derives from it. Main thread only.
template <typename Owner, typename Data, std::uint32_t Capacity>
class DatacompileMultiImporter : public cstl::Singleton<Owner>, public HDL_IMPORT {
 public:
  struct Entry {
    Data* data = nullptr;
    SBF_LOADER_FAST* context = nullptr;
    std::uint32_t key = 0;
    std::uint32_t unused = 0;
  };

  DatacompileMultiImporter(const char* typeName, std::uint32_t version) : HDL_IMPORT(typeName), version_(version) {}
  ~DatacompileMultiImporter() override = default;

  // Another version, or a full table, declines the section; so does an image that is refused.
  bool OnDataImport(SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, DEBUG_INFO*) override {
    if (version != version_) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A \"%s\" section of version %u is declined (version %u is read)",
                    typeName(), version, version_);
      return false;
    }
    if (count_ >= Capacity) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A \"%s\" section is declined: %u are loaded already", typeName(),
                    Capacity);
      return false;
    }
    Data* root = loadDatacompileData<Data>(loader, data, reader, reference);
    if (!root) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A \"%s\" section holds no image that can be loaded", typeName());
      return false;
    }
    addEntry(root, loader, reference);
    afterLoad(root);
    return true;
  }

  // Unloads the section's root when this importer holds it; the loader may
  // release sections that were declined, which have nothing to undo.
  void OnRelease(SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override {
    unloadSection(loader, reference, data, reader);
  }

  // The entry's position, or -1 when it is absent (then nothing happens).
  std::int32_t unloadSection(SBF_LOADER_FAST* loader, std::uint32_t reference, void* data,
                             fs::FILE_BIN_READER* reader) {
    std::int32_t at = findEntry(loader, reference);
    if (at < 0) return at;
    beforeUnload(entries_[at].data);
    removeEntryAt(static_cast<std::uint32_t>(at));
    setReferenceRootOf(loader, reference, nullptr);
    unloadDatacompileData(data, reader);
    return at;
  }

  virtual void afterLoad(Data*) {}
  virtual void beforeUnload(Data*) {}
  virtual bool query() const { return false; }

  std::uint32_t version() const { return version_; }
  std::uint32_t entryCount() const { return count_; }
  const Entry& entryAt(std::uint32_t i) const { return entries_[i]; }

 protected:
  // False when the table is full.
  bool addEntry(Data* data, SBF_LOADER_FAST* context, std::uint32_t key) {
    if (count_ >= Capacity) return false;
    entries_[count_++] = Entry{data, context, key, 0};
    return true;
  }
  std::int32_t findEntry(SBF_LOADER_FAST* context, std::uint32_t key) const {
    for (std::uint32_t i = 0; i < count_; ++i)
      if (entries_[i].context == context && entries_[i].key == key) return static_cast<std::int32_t>(i);
    return -1;
  }
  // The last entry takes the freed slot.
  void removeEntryAt(std::uint32_t i) {
    if (i >= count_) return;
    entries_[i] = entries_[count_ - 1];
    entries_[--count_] = Entry{};
  }

 private:
  std::uint32_t version_;
  std::uint32_t count_ = 0;
  Entry entries_[Capacity];
};

}  // namespace sbf2::ext
