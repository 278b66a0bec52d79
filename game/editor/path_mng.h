#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "game/editor/ai_data.h"
#include "game/editor/gsf_export_import.h"

namespace editor {

class VolumeMngBase;

// The paths between editor volumes in 1024 slots, and the volume managers of
// the eight volume classes.
class PathMngBase {
 public:
  static constexpr std::int32_t kSlotCount = 1024;
  static constexpr std::int32_t kClassCount = AIVolumesData::kClassCount;

  PathMngBase();
  virtual ~PathMngBase();
  PathMngBase(const PathMngBase&) = delete;
  PathMngBase& operator=(const PathMngBase&) = delete;

  // Into the slot of its number when that lies in the slots and is free,
  // else into the first free slot, whose index becomes its number. Refused
  // for null, a path already held and when every slot is taken.
  bool add(AIPathData* path);
  // Empties its slot; false when it is not held.
  bool remove(AIPathData* path);
  // -1 when no slot is used.
  std::int32_t highestIndex() const { return highest_; }
  AIPathData* slot(std::int32_t index) const { return index >= 0 && index < kSlotCount ? slots_[index] : nullptr; }

  // The manager takes the slot of its class; refused for a class outside the
  // eight and for a slot already taken.
  bool registerClass(VolumeMngBase* manager);
  void unregisterClass(VolumeMngBase* manager);
  VolumeMngBase* classManager(std::int32_t volumeClass) const;
  // To the manager of the volume's class; false without one.
  bool addVolume(AIVolumesData* volume);
  bool removeVolume(AIVolumesData* volume);

  // The paths that start (end) at the volume, in slot order: their count,
  // of which at most capacity are written.
  std::int32_t pathsFrom(const AIVolumesData& volume, AIPathData** out, std::int32_t capacity) const;
  std::int32_t pathsTo(const AIVolumesData& volume, AIPathData** out, std::int32_t capacity) const;

 protected:
  // Moves the paths into the first slots in their order, numbered as their slots.
  void renumber();

 private:
  AIPathData* slots_[kSlotCount] = {};
  std::int32_t highest_ = -1;
  VolumeMngBase* classes_[kClassCount] = {};
};

// The manager of the AI paths, the one the "AIPath" sections go to.
class PathMng : public PathMngBase, public GSFExportImport, public cstl::Singleton<PathMng> {
 public:
  static constexpr const char* kExportName = "Paths.gsf";

  PathMng() : GSFExportImport(kExportName) {}

  // The setup file and its header, the paths numbered 0, 1, 2 ... first.
  // False, with "Error open file", when one cannot be written.
  bool exportData();
};

}  // namespace editor
