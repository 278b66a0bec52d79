#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/host_file/host_file.h"
#include "tools/levelc/mesh_builder.h"

// The car compiler: a setup file and the two OBJ files of its meshes as the
// sections of a car's scene. The setup file holds these sections:
//   .Setup Car         the game data's fields by name (degrees and km/h, as
//                      the game data's comments say they are stored after
//                      conversion); arrays by index
//   .Setup Kit         the kit's names, read by the kit set-up with its defaults
//   .Setup Wheels      Int count (1 to 4), then per kit wheel (LF, RF, LB, RB):
//                      Float radius, mass, width, friction, viscosity,
//                      maxFriction, slipAngle (degrees), forceFeedback,
//                      contactBodyAcceleration, suspensionLength; Int axle;
//                      R3DV hardPoint; Text node (the wheel's OBJ object)
//   .Setup Chassis     Text name (the kit car's name), Text object (the OBJ
//                      object of the near mesh whose hull is the shape),
//                      Float mass, R3DV centreOfMass
//   .Setup Controller  Int type, the input controller's fields by name; for
//                      a computer driver (type 1) its tuning and catch-up
//                      fields by name (Int catchUpMode) and Text profile0 to
//                      profile2, path profiles pathprof made, beside the
//                      setup file
//   .Setup Camera      Int type, the camera's fields by name; per speed set
//                      (0 slow, 1 fast, 2 boost) speed, fov,
//                      speedInfluenceOnDirection, angularRelaxation (Float)
//                      and position, lookAt (R3DV) as "speedSet<i><Field>"
//                      ("speedSet0Fov"); per shake slot (0 to 4) its fields
//                      as "shake<i><Field>" ("shake2TotalShakeTime")
//   .Setup Meshes      Text near, Text far (OBJ files beside the setup
//                      file), Text textures[2] (the pictures of the game
//                      data's two texture sets, "TexItem" sections named
//                      scenes/cars/NAME/STEM), Text axles (node names),
//                      Int wheelsPerAxle
// A mesh's objects "antenna_0" ... "antenna_n" are its antenna, each hung
// under the one before, "antenna_0" under the first object.
namespace carc {

struct BuiltCar {
  struct Texture {
    std::string stem;                   // the picture's file name without extension
    std::vector<std::uint8_t> section;  // the "TexItem" section
    std::vector<std::uint8_t> pixels;   // the data file of its pixels
    std::uint32_t slotAt = 0;           // its reference's offset in the "Vehicle" section
  };
  std::string name;
  std::vector<Texture> textures;
  std::vector<std::unique_ptr<levelc::MeshBuilder>> meshes;  // near, far
  // The "Vehicle" section and the byte offsets of its two "Mesh" references.
  std::vector<std::uint8_t> section;
  std::uint32_t meshSlotAt[2] = {};
  // What the kit car was set up from, for those who check it.
  std::vector<std::uint8_t> physics;
  // Unknown names of the "Car" section, reported at warning level.
  std::vector<std::string> warnings;
};

// What a run changes of the setup file, so that one car's files make the
// copies a level holds: the players' cars and the computer drivers'.
struct CarOptions {
  std::string name;                  // the kit car's name, instead of the Chassis name
  std::filesystem::path controller;  // a setup file whose Controller section is taken instead
  // Where a profile that is not beside its setup file is read (the build's made-data folder).
  std::filesystem::path data;
};

// False with the reason, naming the variable or the file.
bool buildCar(const std::filesystem::path& setupFile, tools::RunFiles& run, BuiltCar* out, std::string* error,
              const CarOptions& options = {});

// NAME_near.section, NAME_far.section, texture_STEM.section for each
// texture with its pixels as pixels/STEM, NAME.vehicle.section and NAME.txt,
// the manifest sbfpack packs them from, into the folder; committed.
bool writeCar(const BuiltCar& car, const std::filesystem::path& out, tools::RunFiles& run, std::string* error);

}  // namespace carc
