#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "scene/scene_format.h"

namespace fs {
class FILE_BIN_READER;
}

namespace sbf2 {

class DEBUG_INFO;
class HDL_IMPORT;
class SBF_LOADER_FAST;
class _HDL_IMPORT_CLASS_IMP;

using ImportHandlerList = cstl::ExclusiveBidirectionalList<HDL_IMPORT, _HDL_IMPORT_CLASS_IMP>;

// The importer of one section type. It joins the registry when constructed
// and leaves it when destroyed; the registry must exist meanwhile. Every call
// but the level unload gets the reader opened over exactly the section's bytes.
class HDL_IMPORT : public ImportHandlerList::Item {
 public:
  // A name longer than kMaxTypeName characters is refused: the handler then
  // stays out of the registry (isImportHandlerRegistered says so).
  explicit HDL_IMPORT(const char* typeName);
  HDL_IMPORT(const HDL_IMPORT&) = delete;
  HDL_IMPORT& operator=(const HDL_IMPORT&) = delete;
  virtual ~HDL_IMPORT();

  // True when the section was taken; false fails the scene.
  virtual bool OnDataImport(SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                            std::uint32_t reference, DEBUG_INFO* debug) = 0;
  // Once per imported section when every requested section of its file is in.
  virtual void OnFileImported(SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                              fs::FILE_BIN_READER* reader, std::uint32_t reference);
  // Once per imported section before its bytes go.
  virtual void OnRelease(SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                         std::uint32_t reference);
  // When the unload of the section's file begins.
  virtual void OnUnloadStart(SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                             fs::FILE_BIN_READER* reader, std::uint32_t reference);
  // When the level loader begins to unload a level.
  virtual void OnLevelUnload(SBF_LOADER_FAST* loader);

  const char* typeName() const { return typeName_; }

 private:
  char typeName_[kMaxTypeName + 1] = {};
};

// The global registry of import handlers, with a 10-place round-robin cache of lookups.
class HDL_IMPORT_CLASS {
 public:
  // True when the registry exists afterwards.
  static bool createInstance();
  // After every handler has gone.
  static void destroyInstance();
  static HDL_IMPORT_CLASS* instance();
  virtual ~HDL_IMPORT_CLASS();

  _HDL_IMPORT_CLASS_IMP* implementation() const { return imp_; }

 private:
  HDL_IMPORT_CLASS() = default;
  _HDL_IMPORT_CLASS_IMP* imp_ = nullptr;
};

// The first handler registered under the name, letter case aside; null when none.
HDL_IMPORT* findImportHandler(const char* typeName);
// The level-unload call to every handler in registration order; empties the cache.
void broadcastLevelUnload(SBF_LOADER_FAST* loader);
std::uint32_t importHandlerCount();
HDL_IMPORT* importHandlerAt(std::uint32_t position);
bool isImportHandlerRegistered(const HDL_IMPORT* handler);

}  // namespace sbf2
