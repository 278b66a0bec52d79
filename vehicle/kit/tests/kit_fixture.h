/*
 * Gives the kit tests their cars: setup text is parsed into a setup file, four wheel records are
 * written to bytes, and both go through setUpKitVehicle with a box chassis. KitWorld puts the
 * result on a mesh plane and steps it, and takes car and chassis out again when it ends.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics/tests/vehicle_fixture.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/document_io.h"
#include "vehicle/kit/compiled_wheel.h"
#include "vehicle/kit/kit_setup.h"
#include "vehicle/kit/kit_vehicle.h"

namespace kit_test {

namespace pp = platform::physics;
using physics_test::v;

// A setup file read from text, its Setup sections in file order.
struct SetupFile {
  explicit SetupFile(const std::string& text) {
    MessageCapture out;
    loaded = readDocument(&doc, text, &out);
    // The loop ends at the first index for which GetSetupSection returns null.
    for (int i = 0; gsf2::SETUP_SECTION* s = doc.GetSetupSection(i, nullptr); ++i) file.AddSection(s, i > 0, false);
  }
  gsf2::GSF_DOCUMENT doc{nullptr, "car.gsf"};
  gsf2::GSF_FILE file;
  bool loaded = false;
};

// Each line has to end with its own newline, or .End would be joined to the last one.
inline std::string setupText(const std::string& lines) { return ".Setup\n" + lines + ".End\n"; }

// Four compiled wheels of radius 0.35 on a 2.6 m wheelbase and a 1.6 m
// track, axle 0 in front, suspension 0.5 m hanging from y = -0.2.
inline std::vector<std::uint8_t> fourWheels(float radius = 0.35f) {
  std::vector<std::uint8_t> bytes(4 * game::kCompiledWheelSize);
  // Pairs of x and z: wheels 0 and 1 in front, 2 and 3 behind, with the even ones on positive x.
  const float at[4][2] = {{0.8f, 1.3f}, {-0.8f, 1.3f}, {0.8f, -1.3f}, {-0.8f, -1.3f}};
  for (int i = 0; i < 4; ++i) {
    game::CompiledWheel wheel;
    wheel.params.radius = radius;
    // Masses run 12, 13, 14, 15, so a test can tell which record a wheel was read from.
    wheel.params.mass = 12.0f + static_cast<float>(i);
    wheel.params.width = 0.25f;
    wheel.params.axle = static_cast<std::int8_t>(i / 2);
    wheel.suspensionLength = 0.5f;
    wheel.hardPoint = v(at[i][0], -0.2f, at[i][1]);
    game::writeCompiledWheel(wheel, bytes.data() + i * game::kCompiledWheelSize);
  }
  return bytes;
}

inline cstl::RefPtr<pp::RigidBody> makeChassis(float x, float y, float z, std::uint32_t word = 0) {
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(0.9f, 0.4f, 2.0f));
  pp::RigidBodyInfo info;
  info.shape = box.get();
  info.transform = pp::Transform::translated(x, y, z);
  info.mass = 1000.0f;
  info.filterWord = word;
  return pp::RigidBody::create(info);
}

// A world with a mesh plane and one set-up car driven by the test.
struct KitWorld {
  KitWorld(const std::string& setup, float planeEdge, float z = 0)
      : world(physics_test::makeWorld(1000.0f)), file(setupText(setup)), chassis(makeChassis(0, 0.8f, z)) {
    plane = physics_test::makeMeshPlane(planeEdge);
    world->addRigidBody(plane.get());
    std::vector<std::uint8_t> wheels = fourWheels();
    kit = game::setUpKitVehicle(file.file, chassis.get(), wheels.data(), wheels.size());
    // A refused set-up leaves kit and car null, so a test has to check kit before it calls run.
    if (!kit) return;
    car = std::make_unique<game::KitVehicle>(kit.get());
    // Clears the driver input of 0.3 and -0.4 that set-up leaves, so the car is not driven until a
    // test asks for it.
    kit->driverStatus = {};
    world->addRigidBody(chassis.get());
    kit->addToWorld(*world);
  }
  ~KitWorld() {
    // Without a kit the chassis was never added to the world.
    if (!kit) return;
    kit->removeFromWorld(*world);
    world->removeRigidBody(chassis.get());
    car.reset();
  }
  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      world->stepOnce(physics_test::kStep);
      // Follows the step, so the ratio is chosen from the wheel contacts that step produced.
      car->afterStep();
    }
  }

  cstl::RefPtr<pp::World> world;
  SetupFile file;
  cstl::RefPtr<pp::RigidBody> chassis;
  cstl::RefPtr<pp::RigidBody> plane;
  cstl::RefPtr<pp::VehicleInstance> kit;
  std::unique_ptr<game::KitVehicle> car;
};

}  // namespace kit_test
