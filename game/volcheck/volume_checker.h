#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/bidirectional_list.h"
#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/cstl/singleton.h"
#include "math/types/vector4.h"

namespace vmrk {
struct VOLUME_DESCR;
}

namespace volCheck {

class VolumeChecker;

// An object told when it enters or leaves the level's trigger volumes. The
// base operations keep the list of volumes it is inside; an override calls
// them first, or the same event comes again every tick.
class VolumeCheckerUnit : public cstl::ExclusiveBidirectionalListItem<VolumeCheckerUnit, VolumeChecker> {
 public:
  using InsideList = cstl::BidirectionalList<vmrk::VOLUME_DESCR*>;

  VolumeCheckerUnit() = default;
  VolumeCheckerUnit(const VolumeCheckerUnit&) = delete;
  VolumeCheckerUnit& operator=(const VolumeCheckerUnit&) = delete;
  // Leaves the checker when still registered, then empties the inside list
  // and lets its pool go.
  virtual ~VolumeCheckerUnit();

  virtual void onVolumeEnter(const char* name, vmrk::VOLUME_DESCR* volume);
  virtual void onVolumeExit(const char* name, vmrk::VOLUME_DESCR* volume);
  // The unit's current position in x, y and z.
  virtual void getTransform(math::Vector4* position) = 0;

  const InsideList& insideVolumes() const { return insideVolumes_; }
  bool isInside(const vmrk::VOLUME_DESCR* volume) const;

 private:
  friend class VolumeChecker;
  InsideList insideVolumes_;
};

using UnitList = cstl::ExclusiveBidirectionalList<VolumeCheckerUnit, VolumeChecker>;

// Once a tick, while the level has switched it on, tests every registered
// unit against every loaded volume and tells the unit where the answer
// changed: units in registration order, a unit's events in volume index order.
class VolumeChecker : public ornp::HDL_TIMER,
                      public cstl::Singleton<VolumeChecker>,
                      public gprj::HDL_MAP_INIT,
                      public UnitList {
 public:
  static constexpr std::uint32_t kTimerOrder = 800;
  static constexpr std::uint32_t kMapInitOrder = 700;

  VolumeChecker();
  // Lets go of the units still registered.
  ~VolumeChecker() override;

  void OnTimer(float step) override;
  // A new map starts inactive.
  bool OnMapLoaded(const char* path) override;

  // Appended at the tail; a unit already in the list stays where it is.
  void registerUnit(VolumeCheckerUnit* unit);
  void unregisterUnit(VolumeCheckerUnit* unit);
  const UnitList& units() const { return *this; }

  // Set by the level while a race runs.
  std::uint8_t active = 0;

 private:
  // A volume list's items go: every unit forgets them without an exit.
  static void forgetVolumes(const vmrk::VOLUME_DESCR* items, std::int32_t count);
};

// The level's switch of the checker, which the game's subsystem creation
// makes, through the world-systems port.
bool startVolumeCheckerSwitch();
void stopVolumeCheckerSwitch();

}  // namespace volCheck
