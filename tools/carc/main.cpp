// carc: a car's setup file and OBJ meshes as the sections of its scene.
//   carc [--name NAME] [--controller SETUP] [--data FOLDER] <car.gsf> <out folder>
// --name names the kit car (and so its files) instead of the Chassis section;
// --controller takes another setup file's Controller section, its profiles
// read beside it or in the data folder (--data), where the build puts them.
// Writes NAME_near.section, NAME_far.section, NAME.vehicle.section and
// NAME.txt, the manifest that sbfpack packs (format at the top of
// tools/carc/car_build.h). A failed run writes nothing and exits 1.
#include <cstdio>
#include <string>

#include "tools/carc/car_build.h"
#include "vehicle/kit/start_up.h"

int main(int argc, char** argv) {
  carc::CarOptions options;
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-' && argv[at][1] == '-'; at += 2) {
    std::string option = argv[at];
    if (option == "--name") options.name = argv[at + 1];
    else if (option == "--controller") options.controller = argv[at + 1];
    else if (option == "--data") options.data = argv[at + 1];
    else break;
  }
  if (argc - at != 2) {
    std::fprintf(stderr, "usage: carc [--name NAME] [--controller SETUP] [--data FOLDER] <car.gsf> <out folder>\n");
    return 2;
  }
  argv += at - 1;
  game::startVehicleKit();
  tools::RunFiles run;
  carc::BuiltCar car;
  std::string error;
  bool built = carc::buildCar(argv[1], run, &car, &error, options);
  for (const std::string& warning : car.warnings)
    std::fprintf(stderr, "carc: %s: warning: %s\n", argv[1], warning.c_str());
  if (built) built = carc::writeCar(car, argv[2], run, &error);
  game::stopVehicleKit();
  if (!built) {
    std::fprintf(stderr, "carc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
