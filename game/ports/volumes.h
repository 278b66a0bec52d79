#pragma once

struct r3dBVOL;

namespace game::ports {

// What the breakable props ask of the level's trigger volumes, which the
// volume importer installs at start-up: the shape of a volume by its exact
// name ("vol_resp" is the water), null when none or nothing is installed.
class Volumes {
 public:
  virtual const r3dBVOL* volumeShapeByName(const char* name) = 0;

 protected:
  ~Volumes() = default;
};

void installVolumes(Volumes* volumes);
Volumes* volumes();

}  // namespace game::ports
