#pragma once

#include <cstdint>

namespace fs {
class DRIVE;
}

namespace sbf2 {

class SBF_LOADER_FAST;
class _SBF_LOADER_FAST_IMP;

// The table of scene loaders that console commands and scripts search by file
// name, and reads of whole files through up to five drives. Loaders are not
// owned here: their handles own them, and a loader leaves the table when it
// is destroyed. Main thread only.
class LOADER_CLASS {
 public:
  static constexpr std::int32_t kCapacity = 160;
  static constexpr std::int32_t kMaxDrives = 5;
  static constexpr std::uint32_t kFindPrimary = 1;  // match the primary file's name
  static constexpr std::uint32_t kFindFiles = 2;    // match the other files of the set

  // mode 1 (the level loader) or 0 (a synchronous load); the class is made once.
  static LOADER_CLASS* createInstance(std::uint8_t mode);
  static LOADER_CLASS* instance();
  static void destroyInstance();

  // The handle of the first loader holding a file of that name (its last path
  // component, letter case aside); null when none.
  SBF_LOADER_FAST* FindLoader(const char* name, std::uint8_t* fileIndex, std::uint32_t flags) const;
  // The mode switched to the given one and the table emptied; the loaders
  // themselves stay with their handles.
  void reset(std::uint8_t mode);
  // False when the loader is there already or the table is full.
  bool addLoader(_SBF_LOADER_FAST_IMP* loader);
  bool removeLoader(_SBF_LOADER_FAST_IMP* loader);
  std::int32_t loaderCount() const;

  // Drive reads: an entry per drive (the sixth is refused, -1). A read loads
  // the whole file into buffer at once: 0 done, 2 the entry is busy, 5 failed.
  std::int32_t addDrive(fs::DRIVE* drive);
  std::int32_t readFile(std::uint32_t requestId, fs::DRIVE* drive, const char* name, void* buffer, std::uint64_t size);
  std::int32_t poll(std::uint32_t requestId, fs::DRIVE* drive) const;
  void cancel(std::uint32_t requestId, fs::DRIVE* drive);
  void close(std::uint32_t requestId, fs::DRIVE* drive);
  const char* lastFileName() const { return valid_ ? names_ : nullptr; }

  // Whether the name table holds resolved data under the name.
  static bool isFileLoaded(const char* name);

 private:
  struct DriveEntry {
    fs::DRIVE* drive = nullptr;
    std::uint32_t requestId = 0;
  };

  explicit LOADER_CLASS(std::uint8_t mode) : mode_(mode) {}
  DriveEntry* entryOf(fs::DRIVE* drive);

  _SBF_LOADER_FAST_IMP* loaders_[kCapacity] = {};
  std::uint8_t mode_;
  bool valid_ = true;
  DriveEntry drives_[kMaxDrives];
  std::int32_t driveCount_ = 0;
  char names_[260] = {};
};

}  // namespace sbf2
