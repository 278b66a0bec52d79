#pragma once

#include <cstdint>

namespace datamng {
class IAllocatorMap;
}

namespace sbf2 {

class _SBF_LOADER_FAST_IMP;

// Results of the scene loader's operations.
enum SBF_RC : std::int32_t {
  SBF_RC_SUCCESS = 0,
  SBF_RC_IN_PROGRESS = 1,
  SBF_RC_PENDING = 2,  // waits for a file or a command
  SBF_RC_NO_MEMORY = 3,
  SBF_RC_NO_FILE = 4,
  SBF_RC_FAIL = 5,
};

// What GetFileInfo tells of a file of the set.
struct FileInfo {
  const char* name;  // "" for the primary file
  std::uint8_t index;
  std::uint8_t state;      // the file's load state, 0-10
  std::uint8_t holdCount;  // unloads of holding files still to come
  const void* data;        // its loaded bytes, or null
  std::uint32_t size;
  std::uint32_t sectionCount;
};

// The handle through which a scene is loaded, stepped, unloaded and asked
// about. It owns at most one loader, made by LoadPrimarySBF and destroyed
// once its scene has been unloaded. Main thread only.
class SBF_LOADER_FAST {
 public:
  SBF_LOADER_FAST(std::uint32_t creationValue, std::uint8_t flagByte);
  SBF_LOADER_FAST(const SBF_LOADER_FAST&) = delete;
  SBF_LOADER_FAST& operator=(const SBF_LOADER_FAST&) = delete;
  // Releases the imported sections of a loader it still has.
  ~SBF_LOADER_FAST();

  std::int32_t LoadPrimarySBF(const char* name, void* userData = nullptr, std::uint64_t userValue = 0);
  std::int32_t UnloadPrimarySBF();
  std::int32_t ProcessYield(std::uint32_t budgetMs);
  std::int32_t IsPrimarySBFLoad() const;
  std::int32_t IsLoaderIdle() const;
  bool isParseQueueEmpty() const;
  std::uint32_t GetFileCount() const;
  bool GetFileInfo(std::uint8_t index, FileInfo* out) const;
  // The file's entry in the scene's file table; null past the end.
  const std::uint8_t* GetFileEntry(std::uint8_t index) const;
  std::uint8_t FindFileName(const char* name) const;
  const char* GetPrimarySBFName() const;
  std::int32_t LoadSBFFile(std::uint8_t index);
  std::int32_t UnLoadSBFFile(std::uint8_t index);
  std::int32_t unloadFileAtOnce(std::uint8_t index);

  // A section reference into its loaded bytes; false when it names no
  // imported section of a loaded file.
  bool resolveReference(std::uint32_t reference, void** data, std::uint32_t* size, std::uint32_t tag) const;
  void setReferenceObject(std::uint32_t reference, void* object);
  void* getReferenceObject(std::uint32_t reference) const;
  // The root object of the image a section holds (set by loadDatacompileData).
  void setReferenceRoot(std::uint32_t reference, void* root);
  void* getReferenceRoot(std::uint32_t reference) const;
  std::int32_t requestReference(std::uint32_t reference);

  void setUserObject(datamng::IAllocatorMap* map);
  void setStrict(bool strict) { strict_ = strict; }
  void setFlagByte(std::uint8_t flagByte);
  void clearCommands();

  bool hasExtraText() const;
  std::uint32_t formatWord() const;
  const char* headerText(int i) const;
  const char* inlineText() const;
  std::uint32_t sectionCount() const;
  const std::uint8_t* sectionEntry(std::uint32_t index) const;
  const std::uint8_t* sectionRecord(std::uint32_t index) const;
  std::int32_t sectionOfReference(std::uint32_t reference) const;
  std::uint32_t referenceOfSection(std::uint32_t index) const;
  bool isReferenceLoaded(std::uint32_t reference) const;
  // The size of a file of the set as the drive file system sees it; 0 when unknown.
  std::uint64_t fileSizeOnDrive(std::uint8_t index) const;
  // The loader's own state, -1 without loader.
  std::int32_t loaderState() const;

  _SBF_LOADER_FAST_IMP* loader() const { return loader_; }

 private:
  void destroyLoader();

  _SBF_LOADER_FAST_IMP* loader_ = nullptr;
  std::uint32_t creationValue_;
  std::uint8_t flagByte_;
  bool strict_ = true;
  datamng::IAllocatorMap* map_ = nullptr;
};

}  // namespace sbf2
