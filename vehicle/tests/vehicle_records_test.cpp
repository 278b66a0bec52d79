/*
 * Pins the binary layout of the vehicle records: the first test gives each listed type a name and
 * a byte size, and the second checks the offsets of chosen fields. Both must agree, since a field
 * can move without changing the total size. No scene or car is built, so a failure here points to
 * a record's declaration or to the layout rules, not to game behaviour.
 */
#include <gtest/gtest.h>

#include "datacompile/tests/type_expectations.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "vehicle/records/vehicle_records.h"

namespace {

using typetest::expect;

TEST(VehicleRecordLayoutTest, EveryRecordHasItsSizeInTheFourByteLayoutAndTheCrcOfItsName) {
  using Camera = game::VehicleDefaultCameraData;
  typetest::expectTypes({
      expect<game::NamedSceneNodePtr>("game::NamedSceneNodePtr", 8),
      expect<game::Antenna::Params>("game::Antenna::Params", 12),
      expect<game::VehicleTexData>("game::VehicleTexData", 4),
      expect<game::VehicleMesh>("game::VehicleMesh", 48),
      expect<game::VehicleLodMeshes>("game::VehicleLodMeshes", 12),
      expect<game::VehicleGameData>("game::VehicleGameData", 276),
      expect<Camera>("game::VehicleDefaultCameraData", 456),
      expect<Camera::SpeedDependentParams>("game::VehicleDefaultCameraData::SpeedDependentParams", 40),
      expect<Camera::ShakingParams>("game::VehicleDefaultCameraData::ShakingParams", 44),
      expect<game::TypifiedData>("game::TypifiedData", 4),
      expect<game::LevelMeshWrapper>("game::LevelMeshWrapper", 4),
      expect<game::VehicleInputControllerData>("game::VehicleInputControllerData", 56),
  });
}

// The offsets the camera's tuning table and the tools fix.
TEST(VehicleRecordLayoutTest, FieldsLieWhereTheDataFilesHaveThem) {
  // Each offset is worked out for this layout, which is passed in explicitly, so the expected
  // numbers are not those of the compiler's own offsetof.
  const datacompile::Layout& l32 = datacompile::layout32();
  using C = game::VehicleDefaultCameraData;
  using G = game::VehicleGameData;
  using M = game::VehicleMesh;
  // The offsets tie in with the sizes tested above. From speedSets at 4 to the pitch speed at 124
  // is 120 bytes, three times the 40 of SpeedDependentParams; from shakes at 236 to the end at 456
  // is 220, five times the 44 of ShakingParams.
  struct Case {
    const char* name;
    std::int64_t at;
    std::int64_t expected;
  } cases[] = {
      {"camera speed sets", datacompile::layoutOffsetOf(&C::speedSets, l32), 4},
      {"camera pitch speed", datacompile::layoutOffsetOf(&C::pitchAngularProportionalSpeed, l32), 124},
      {"camera crop centre", datacompile::layoutOffsetOf(&C::cropCenter, l32), 148},
      {"winner camera look-at", datacompile::layoutOffsetOf(&C::winnerCameraLookAt, l32), 156},
      {"start camera look-at", datacompile::layoutOffsetOf(&C::startCameraLookAt, l32), 192},
      {"start camera slope", datacompile::layoutOffsetOf(&C::startCameraSlope, l32), 212},
      {"high-speed shake", datacompile::layoutOffsetOf(&C::highSpeedShakeSpeedTolerance, l32), 232},
      {"camera shakes", datacompile::layoutOffsetOf(&C::shakes, l32), 236},
      {"boost wheel friction", datacompile::layoutOffsetOf(&G::boostWheelsFriction, l32), 44},
      {"surface types", datacompile::layoutOffsetOf(&G::surfaceTypeCount, l32), 164},
      {"ghost time", datacompile::layoutOffsetOf(&G::maxGhostTime, l32), 180},
      {"texture sets", datacompile::layoutOffsetOf(&G::textures, l32), 240},
      {"antenna", datacompile::layoutOffsetOf(&G::antenna, l32), 248},
      {"engine sound", datacompile::layoutOffsetOf(&G::engineSoundName, l32), 272},
      {"level mesh", datacompile::layoutOffsetOf(&M::mesh, l32), 8},
      {"wheel nodes", datacompile::layoutOffsetOf(&M::wheelCount, l32), 20},
      {"antenna root", datacompile::layoutOffsetOf(&M::antennaRoot, l32), 36},
      {"mesh flags", datacompile::layoutOffsetOf(&M::flags, l32), 44},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every field
  // that moved.
  for (const Case& c : cases) EXPECT_EQ(c.at, c.expected) << c.name;
}

}  // namespace
