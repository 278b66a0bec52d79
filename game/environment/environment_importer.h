#pragma once

#include <cstdint>
#include <vector>

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"
#include "game/environment/environment.h"
#include "game/environment/environment_object.h"

namespace game {

// The importer of "EnvironmentObject" sections, one prop kind each: the
// mesh description's wrapper image, the physics data, the game-data image.
// It makes at once the objects of kinds with the create flag, keeps the
// kinds so that more objects can be made by name, and owns the list of live
// objects.
class EnvironmentImporter : public cstl::Singleton<EnvironmentImporter>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "EnvironmentObject";
  static constexpr std::uint32_t kVersion = 22;
  // Kinds past these are kept aside: not found by name, released with their section.
  static constexpr std::uint32_t kMaxEntries = 64;

  EnvironmentImporter();
  // Destroys the objects, then releases the kinds still held.
  ~EnvironmentImporter() override;

  // Refused, reported, with its images given back: another version, an
  // image that fails its checks, a mesh reference that names no loaded
  // mesh, physics data running past the item.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Destroys every object of the section's kind (also those made by name)
  // and releases the kind.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // The first kind in import order whose mesh is named exactly name (letter
  // case counts); null for a null name or none.
  const EnvironmentEntry* findByName(const char* name) const;
  std::uint32_t entryCount() const { return static_cast<std::uint32_t>(entries_.size()); }
  const EnvironmentEntry* entryAt(std::uint32_t i) const { return entries_[i].entry; }
  // Kinds held past the 64 findable ones.
  std::uint32_t asideCount() const { return static_cast<std::uint32_t>(aside_.size()); }

  Environment& environment() { return environment_; }

 private:
  struct Held {
    EnvironmentEntry* entry;
    const void* section;
  };
  void releaseEntry(EnvironmentEntry* entry);

  Environment environment_;
  std::vector<Held> entries_;
  std::vector<Held> aside_;
};

// Objects that own their copies, made by kind name.
class EnvironmentFactory {
 public:
  // A new object of the named kind that owns its instance and a clone of the
  // physics; it lives until destroyed or its kind's section goes. Null when
  // no kind has the name or there is no importer.
  static EnvironmentObject* createByName(const char* name);
  // The same for holders that may outlive the object (scripts): a handle
  // that reads null once the object is gone; an empty handle when none was made.
  static EnvironmentHandle createHandleByName(const char* name);
  static EnvironmentObject* find(EnvironmentHandle handle);
};

}  // namespace game
