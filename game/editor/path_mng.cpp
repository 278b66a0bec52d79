/*
 * Holds pointers to paths in a fixed slot table in which a stored path's number equals its slot
 * index, and routes volumes to the manager registered for their class. The scans for removal,
 * lookup and renumbering stop at highest_, so each change to the slots has to keep it on the last
 * used one. The export first closes the gaps in the table, then writes one setup section and one
 * header reference per path.
 */
#include "game/editor/path_mng.h"

#include <string>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "game/editor/volume_mng.h"

namespace editor {

namespace {

constexpr char kLogChannel[] = "editor";

bool startsAt(const AIPathData& path, const AIVolumesData& volume) {
  return path.from == volume.number && path.classFrom == volume.volumeClass;
}
bool endsAt(const AIPathData& path, const AIVolumesData& volume) {
  return path.to == volume.number && path.classTo == volume.volumeClass;
}

}  // namespace

PathMngBase::PathMngBase() = default;
PathMngBase::~PathMngBase() = default;

bool PathMngBase::add(AIPathData* path) {
  if (!path) return false;
  std::int32_t free = -1;
  // The scan runs through all slots even after a free one is found, because the same path may sit
  // further up and must be refused.
  for (std::int32_t i = 0; i < kSlotCount; ++i) {
    if (slots_[i] == path) return false;
    if (!slots_[i] && free < 0) free = i;
  }
  // A path numbered 5 goes to slot 5 if that is empty; with slot 5 taken and slots 0 to 2 filled,
  // it goes to slot 3.
  std::int32_t index = path->number >= 0 && path->number < kSlotCount && !slots_[path->number] ? path->number : free;
  if (index < 0) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the path %d is refused: all %d path slots are taken", path->number,
                  kSlotCount);
    return false;
  }
  path->number = index;
  slots_[index] = path;
  if (index > highest_) highest_ = index;
  return true;
}

bool PathMngBase::remove(AIPathData* path) {
  for (std::int32_t i = 0; i <= highest_; ++i) {
    // Empty slots hold null, so without the null check a null path would match the first gap and
    // count as removed.
    if (!path || slots_[i] != path) continue;
    // With slots 0 and 4 used, emptying slot 4 brings highest_ down to 0; emptying slot 0 as well
    // brings it to -1.
    slots_[i] = nullptr;
    while (highest_ >= 0 && !slots_[highest_]) --highest_;
    return true;
  }
  return false;
}

bool PathMngBase::registerClass(VolumeMngBase* manager) {
  // The class is unsigned, so the upper bound is the one range check it needs.
  if (!manager || manager->volumeClass() >= kClassCount || classes_[manager->volumeClass()]) return false;
  classes_[manager->volumeClass()] = manager;
  return true;
}

void PathMngBase::unregisterClass(VolumeMngBase* manager) {
  // Slots are matched by pointer, so a manager whose registration was refused does not push out
  // the holder of its class.
  for (VolumeMngBase*& slot : classes_)
    if (manager && slot == manager) slot = nullptr;
}

VolumeMngBase* PathMngBase::classManager(std::int32_t volumeClass) const {
  return volumeClass >= 0 && volumeClass < kClassCount ? classes_[volumeClass] : nullptr;
}

bool PathMngBase::addVolume(AIVolumesData* volume) {
  VolumeMngBase* manager = volume ? classManager(volume->volumeClass) : nullptr;
  return manager && manager->add(volume);
}

bool PathMngBase::removeVolume(AIVolumesData* volume) {
  VolumeMngBase* manager = volume ? classManager(volume->volumeClass) : nullptr;
  return manager && manager->remove(volume);
}

std::int32_t PathMngBase::pathsFrom(const AIVolumesData& volume, AIPathData** out, std::int32_t capacity) const {
  std::int32_t n = 0;
  // The old count is compared with capacity, so matches beyond it are still counted but not
  // written. Three matches with room for two fill out[0] and out[1] and return 3; a caller must
  // not read up to the returned count unchecked.
  for (std::int32_t i = 0; i <= highest_; ++i)
    if (slots_[i] && startsAt(*slots_[i], volume) && n++ < capacity) out[n - 1] = slots_[i];
  return n;
}

std::int32_t PathMngBase::pathsTo(const AIVolumesData& volume, AIPathData** out, std::int32_t capacity) const {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i <= highest_; ++i)
    if (slots_[i] && endsAt(*slots_[i], volume) && n++ < capacity) out[n - 1] = slots_[i];
  return n;
}

void PathMngBase::renumber() {
  std::int32_t next = 0;
  for (std::int32_t i = 0; i <= highest_; ++i) {
    AIPathData* path = slots_[i];
    if (!path) continue;
    // The slot is cleared before the write because next may equal i. As next never passes i, no
    // unread path is overwritten: slots 0, 3 and 7 become 0, 1 and 2.
    slots_[i] = nullptr;
    slots_[next] = path;
    path->number = next++;
  }
  highest_ = next - 1;
}

bool PathMng::exportData() {
  std::string name, headerName;
  if (!exportFileNames(&name, &headerName)) return false;
  // Without gaps each slot up to highestIndex() holds a path, which the dereference below relies
  // on. The new numbers stay in the paths even when writing fails.
  renumber();
  std::string setup, header = ".Header\n";
  for (std::int32_t i = 0; i <= highestIndex(); ++i) {
    const AIPathData& p = *slot(i);
    appendf(setup, ".Setup  Path%d\n", p.number);
    const std::pair<const char*, int> ints[] = {{"type", p.type}, {"number", p.number},       {"from", p.from},
                                                {"classFrom", p.classFrom}, {"to", p.to}, {"classTo", p.classTo}};
    for (const auto& [field, value] : ints) appendf(setup, "Int   %s  = %d\n", field, value);
    appendf(setup, "Float %s  = %4.2f\n", "length", p.length);
    setup += ".End\n\n";
    // The file name is spelled out here, so a change of kExportName has to be repeated in this
    // line.
    appendf(header, "Ref \"AIPath\", \"./Paths.gsf:Path%d\"\n", p.number);
  }
  header += ".End\n";
  return writeTextFile(name, setup) && writeTextFile(headerName, header);
}

}  // namespace editor
