// carc: a car's setup file and OBJ meshes as the sections of its scene.
//   carc <car.gsf> <out folder>
// Writes NAME_near.section, NAME_far.section, NAME.vehicle.section and
// NAME.txt, the manifest that sbfpack packs (format at the top of
// tools/carc/car_build.h). A failed run writes nothing and exits 1.
#include <cstdio>
#include <string>

#include "tools/carc/car_build.h"
#include "vehicle/kit/start_up.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: carc <car.gsf> <out folder>\n");
    return 2;
  }
  gprj::SubsystemEntry kit = game::vehicleKitEntry();
  if (!kit.startup()) {
    std::fprintf(stderr, "carc: %s\n", kit.failure);
    return 1;
  }
  tools::RunFiles run;
  carc::BuiltCar car;
  std::string error;
  bool built = carc::buildCar(argv[1], run, &car, &error);
  for (const std::string& warning : car.warnings)
    std::fprintf(stderr, "carc: %s: warning: %s\n", argv[1], warning.c_str());
  if (built) built = carc::writeCar(car, argv[2], run, &error);
  kit.shutdown();
  if (!built) {
    std::fprintf(stderr, "carc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
