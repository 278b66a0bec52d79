#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/log/log_sink.h"
#include "scene/hdl_import.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"

namespace sbf2::ext {

// The importer of one section type, one version, that holds one loaded
// compiled-data image of root type Data at a time, with the loader and
// section that brought it. Owner is the singleton that derives from it.
// Main thread only.
template <typename Owner, typename Data>
class DatacompileSingleImporter : public cstl::Singleton<Owner>, public HDL_IMPORT {
 public:
  DatacompileSingleImporter(const char* typeName, std::uint32_t version) : HDL_IMPORT(typeName), version_(version) {}
  ~DatacompileSingleImporter() override = default;

  // Another version, a second section while one is loaded, an image that is
  // refused or a root that fails check decline the section.
  bool OnDataImport(SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, DEBUG_INFO*) override {
    if (version != version_) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A \"%s\" section of version %u is declined (version %u is read)",
                    typeName(), version, version_);
      return false;
    }
    if (object_) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A second \"%s\" section is declined: one is loaded", typeName());
      return false;
    }
    const std::int64_t start = reader->Tell();
    Data* root = loadDatacompileData<Data>(loader, data, reader, reference);
    if (!root) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A \"%s\" section holds no image that can be loaded", typeName());
      return false;
    }
    if (const char* problem = check(*root)) {
      vel::logSinkf(vel::MSG_ERROR, "scene", "A \"%s\" section is declined: %s", typeName(), problem);
      reader->Seek(start, fs::FS_SEEK_SET);
      unloadDatacompileData(data, reader);
      setReferenceRootOf(loader, reference, nullptr);
      return false;
    }
    object_ = root;
    context_ = loader;
    key_ = reference;
    afterLoad(root);
    return true;
  }

  // Unloads the object when this section brought it; the loader may release
  // sections that were declined, which have nothing to undo.
  void OnRelease(SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override {
    if (!object_ || loader != context_ || reference != key_) return;
    beforeUnload(object_);
    object_ = nullptr;
    context_ = nullptr;
    key_ = 0;
    setReferenceRootOf(loader, reference, nullptr);
    unloadDatacompileData(data, reader);
  }

  // Why a loaded root cannot be used, or null.
  virtual const char* check(const Data&) const { return nullptr; }
  virtual void afterLoad(Data*) {}
  virtual void beforeUnload(Data*) {}

  std::uint32_t version() const { return version_; }
  // Null while nothing is loaded.
  Data* object() const { return object_; }

 private:
  std::uint32_t version_;
  Data* object_ = nullptr;
  SBF_LOADER_FAST* context_ = nullptr;
  std::uint32_t key_ = 0;
};

}  // namespace sbf2::ext
