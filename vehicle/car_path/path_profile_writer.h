#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "game/gs/path_profile.h"
#include "vehicle/car_path/ai_controller_data.h"

namespace game {
class Vehicle;
}

namespace car_path {

// The profile recorder the game keeps from start-up to shutdown: it follows
// the local player's car and holds an empty controller record to fill, but
// records nothing; the project's profiles come from tools/pathprof.
class PathProfileWriter final : public cstl::Singleton<PathProfileWriter>, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 700;
  static constexpr char kFileOption[] = "ProfileName";
  static constexpr std::uint16_t kFileNameLength = 260;

  // Registers the "ProfileName" option and reads it.
  PathProfileWriter();

  // Empties the entry list, stops recording and follows the car (null: none).
  void attachVehicle(game::Vehicle* vehicle);
  void OnTimer(float step) override;

  const char* fileName() const { return fileName_; }
  game::Vehicle* vehicle() const { return vehicle_; }
  bool recording() const { return recording_; }
  const AIVehicleControllerData& data() const { return data_; }
  const ProfileList& entries() const { return entries_; }

 private:
  char fileName_[kFileNameLength + 1] = {};
  AIVehicleControllerData data_{};
  ProfileList entries_;
  game::Vehicle* vehicle_ = nullptr;
  bool recording_ = false;
};

}  // namespace car_path
