/*
 * Compares, on each timer tick while active, where every registered unit stands with the volumes
 * on its inside list, and calls onVolumeEnter or onVolumeExit where the two differ. The base
 * handlers update that list, which is the only memory of the tick before, so the next tick depends
 * on their having run. When a volume list is released, the hook set by the constructor calls
 * forgetVolumes, which drops the list's items from every unit.
 */
#include "game/volcheck/volume_checker.h"

#include "game/ports/world_systems.h"
#include "game/vmrk/volume.h"
#include "game/vmrk/volume_import.h"

namespace volCheck {

VolumeCheckerUnit::~VolumeCheckerUnit() {
  // The checker may be gone already; its destructor has then removed this unit, and there is no
  // list to leave.
  if (VolumeChecker* checker = VolumeChecker::get()) checker->unregisterUnit(this);
  insideVolumes_.releasePool();
}

void VolumeCheckerUnit::onVolumeEnter(const char*, vmrk::VOLUME_DESCR* volume) { insideVolumes_.pushBack(volume); }

void VolumeCheckerUnit::onVolumeExit(const char*, vmrk::VOLUME_DESCR* volume) {
  for (InsideList::Node* n = insideVolumes_.head(); n; n = n->next)
    if (n->value == volume) {
      insideVolumes_.erase(n);
      return;
    }
}

bool VolumeCheckerUnit::isInside(const vmrk::VOLUME_DESCR* volume) const {
  for (const InsideList::Node* n = insideVolumes_.head(); n; n = n->next)
    if (n->value == volume) return true;
  return false;
}

VolumeChecker::VolumeChecker()
    : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), HDL_MAP_INIT(kMapInitOrder) {
  vmrk::setVolumeListReleaseHook(&forgetVolumes);
}

VolumeChecker::~VolumeChecker() {
  vmrk::setVolumeListReleaseHook(nullptr);
  while (VolumeCheckerUnit* unit = UnitList::head()) UnitList::remove(unit);
}

void VolumeChecker::registerUnit(VolumeCheckerUnit* unit) {
  if (unit && !UnitList::find(unit).atItem()) UnitList::pushBack(unit);
}

void VolumeChecker::unregisterUnit(VolumeCheckerUnit* unit) {
  if (unit) UnitList::remove(unit);
}

void VolumeChecker::OnTimer(float) {
  if (!active) return;
  // Read once for the whole tick, so items that a handler's load adds past this count are first
  // tested on the next tick.
  const std::int32_t n = vmrk::IMPORT_VOLUME::GetVolumeCount();
  for (VolumeCheckerUnit* unit = UnitList::head(); unit; unit = unit->nextItem()) {
    math::Vector4 p{};
    unit->getTransform(&p);
    const r3dV point{p.x, p.y, p.z};
    for (std::int32_t i = 0; i < n; ++i) {
      vmrk::VOLUME_DESCR* v = vmrk::IMPORT_VOLUME::GetVolume(i);
      // A list released by an event handler of this tick shortens the count.
      if (!v) break;
      const bool inside = vmrk::isPointInVolume(&point, v->volume);
      const bool wasInside = unit->isInside(v);
      if (inside && !wasInside)
        unit->onVolumeEnter(v->name, v);
      else if (!inside && wasInside)
        unit->onVolumeExit(v->name, v);
    }
  }
}

bool VolumeChecker::OnMapLoaded(const char*) {
  active = 0;
  return true;
}

void VolumeChecker::forgetVolumes(const vmrk::VOLUME_DESCR* items, std::int32_t count) {
  VolumeChecker* checker = get();
  if (!checker || !items || count <= 0) return;
  // The addresses are compared as integers because C++ leaves the order of pointers into different
  // arrays unspecified. The range is half open: with three items, a pointer equal to items + 3 is
  // kept.
  const auto first = reinterpret_cast<std::uintptr_t>(items);
  const auto end = reinterpret_cast<std::uintptr_t>(items + count);
  for (VolumeCheckerUnit* unit = checker->UnitList::head(); unit; unit = unit->nextItem()) {
    VolumeCheckerUnit::InsideList& inside = unit->insideVolumes_;
    for (VolumeCheckerUnit::InsideList::Node* n = inside.head(); n;) {
      // Read before the erase, after which n may no longer be followed.
      VolumeCheckerUnit::InsideList::Node* next = n->next;
      const auto at = reinterpret_cast<std::uintptr_t>(n->value);
      if (at >= first && at < end) inside.erase(n);
      n = next;
    }
  }
}

namespace {

struct CheckerSwitch final : game::ports::WorldSystems {
  void setVolumeCheckerActive(bool on) override {
    if (VolumeChecker* checker = VolumeChecker::get()) checker->active = on ? 1 : 0;
  }
} gSwitch;

}  // namespace

bool startVolumeCheckerSwitch() {
  game::ports::installWorldSystems(&gSwitch);
  return true;
}

void stopVolumeCheckerSwitch() {
  // Clears the port only while it still holds this switch, so another one installed since then
  // stays.
  if (game::ports::worldSystems() == &gSwitch) game::ports::installWorldSystems(nullptr);
}

}  // namespace volCheck
