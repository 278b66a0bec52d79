#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "input/inp/handle_input.h"

namespace inp {
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace game::occlusion2 {

// Developer keys of the voxel occlusion: Caps Lock held with N toggles the
// importer's capture request; Caps Lock with M does nothing. They act only
// with an event group given and while a map is loaded. The game makes none.
class DebugKeyHandler : public inp::HandleInput, public ornp::HDL_TIMER, public gprj::HDL_MAP_INIT {
 public:
  static constexpr std::uint32_t kTimerOrder = 3000;
  static constexpr std::uint32_t kMapInitOrder = 999;
  // DirectInput keyboard codes.
  static constexpr std::uint8_t kKeyN = 0x31;
  static constexpr std::uint8_t kKeyM = 0x32;
  static constexpr std::uint8_t kKeyCapsLock = 0x3A;
  static constexpr float kPress = 0.4f;
  static constexpr float kRelease = 0.15f;

  DebugKeyHandler();
  ~DebugKeyHandler() override;
  DebugKeyHandler(const DebugKeyHandler&) = delete;
  DebugKeyHandler& operator=(const DebugKeyHandler&) = delete;

  // Takes the group, deleting the one it had, and builds the two key
  // combinations in it (none when the group cannot take them).
  void setEvents(inp::EVENT_GROUP* group);

  void OnTimer(float dt) override;
  bool OnInitMap(const char* path) override;
  void OnReleaseMap() override;
  bool OnMapLoaded(const char* path) override;
  bool IsMapReady() override;
  void OnUnloadMap() override;

  bool enabled() const { return enabled_ != 0; }
  inp::EVENT* combination(std::uint32_t i) const { return i < 2 ? combinations_[i] : nullptr; }

 private:
  inp::EVENT_GROUP* events_ = nullptr;
  std::uint8_t enabled_ = 1;
  inp::EVENT* combinations_[2] = {};
};

}  // namespace game::occlusion2
