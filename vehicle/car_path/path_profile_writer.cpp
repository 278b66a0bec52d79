#include "vehicle/car_path/path_profile_writer.h"

#include "app/vels/options.h"
#include "game/ports/vehicles.h"

namespace car_path {

PathProfileWriter::PathProfileWriter() : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {
  vels::addStringOption(nullptr, kFileOption, kFileNameLength);
  if (!vels::getStringOption(nullptr, kFileOption, fileName_, sizeof fileName_)) fileName_[0] = '\0';
  data_.type = game::ports::kAiController;
  for (PathProfile& profile : data_.profiles) {
    profile.sampleInterval = PathProfile::kSampleInterval;
    profile.mode = PathProfile::kDrive;
  }
}

void PathProfileWriter::attachVehicle(game::Vehicle* vehicle) {
  entries_.clear();
  recording_ = false;
  vehicle_ = vehicle;
}

// Recording was never part of the game's own build: the step takes no sample.
void PathProfileWriter::OnTimer(float) {}

}  // namespace car_path
