/*
 * Builds what the vehicle tests drive: a flat mesh ground, a configurable four-wheeled car and a
 * world that joins the two. makeCar only fills in the settings, which callers may still change
 * before init(). CarWorld then initialises the car, adds it with its ground to a world and takes
 * them out again on destruction.
 */
#pragma once

#include <cmath>
#include <vector>

#include "platform/physics/tests/world_fixture.h"
#include "platform/physics/vehicle_instance.h"

namespace physics_test {

// A square mesh plane of the given edge, its top at y = 0, as a grid of
// cells by cells squares (by default 10 m ones).
inline cstl::RefPtr<pp::RigidBody> makeMeshPlane(float edge, int cells, std::uint32_t word = 0) {
  // The plane is centred on the origin: edge 100 with 10 cells gives 10 m squares from -50 to 50.
  // cells must be at least 1, as it is the divisor.
  float step = edge / static_cast<float>(cells), half = edge / 2;
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) vertices.insert(vertices.end(), {x * step - half, 0.0f, z * step - half});
  auto row = static_cast<std::uint32_t>(cells + 1);
  for (std::uint32_t z = 0; z < static_cast<std::uint32_t>(cells); ++z)
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(cells); ++x) {
      // With 2 cells a row has 3 vertices, so the square at x = 1, z = 1 has i = 4 and gives
      // triangles 4, 7, 5 and 5, 7, 8. This winding turns both faces upwards.
      std::uint32_t i = z * row + x;
      indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
    }
  cstl::RefPtr<pp::Shape> mesh = pp::Shape::createTriangleMesh(
      vertices.data(), static_cast<int>(vertices.size() / 3), indices.data(), static_cast<int>(indices.size() / 3));
  cstl::RefPtr<pp::Shape> tree = pp::Shape::createBvTree(mesh.get());
  return makeBody(tree.get(), 0, 0, 0, pp::kMotionFixed, word);
}

inline cstl::RefPtr<pp::RigidBody> makeMeshPlane(float edge, std::uint32_t word = 0) {
  // The division is cut to a whole number and kept at 1 or more: edge 25 gives 2 cells of 12.5 m,
  // edge 4 gives one. With two arguments the second one's type picks the overload: an int is a
  // cell count, an unsigned value a filter word.
  return makeMeshPlane(edge, std::max(1, static_cast<int>(edge / 10.0f)), word);
}

// The test car: a 1000 kg box chassis, four wheels of radius 0.35 on a
// 2.6 m wheelbase and a 1.6 m track, front wheels steering, all four driven.
struct CarSpec {
  float mass = 1000.0f;
  float radius = 0.35f;
  float suspensionLength = 0.5f;
  float wheelbase = 2.6f;
  float track = 1.6f;
  // Height of the suspension mounts in chassis space, so negative means below the chassis's
  // centre.
  float hardPointY = -0.2f;
};

inline cstl::RefPtr<pp::VehicleInstance> makeCar(const CarSpec& spec, float x, float y, float z,
                                                 std::uint32_t chassisWord = 0) {
  // Half-extents: the chassis is 1.8 m wide, 0.8 m high and 4 m long, with its length along z.
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(0.9f, 0.4f, 2.0f));
  pp::RigidBodyInfo info;
  info.shape = box.get();
  info.transform = pp::Transform::translated(x, y, z);
  info.mass = spec.mass;
  info.filterWord = chassisWord;
  cstl::RefPtr<pp::RigidBody> chassis = pp::RigidBody::create(info);
  cstl::RefPtr<pp::VehicleInstance> car = pp::VehicleInstance::create(chassis.get());
  float hx = spec.track / 2, hz = spec.wheelbase / 2;
  // Wheels 0 and 1 are the front pair at +z, 2 and 3 the rear pair. The axle number i / 2 and the
  // steering test i < 2 below rely on this order.
  const float at[4][2] = {{hx, hz}, {-hx, hz}, {hx, -hz}, {-hx, -hz}};
  for (int i = 0; i < 4; ++i) {
    pp::VehicleWheelParams wheel;
    wheel.radius = spec.radius;
    wheel.axle = static_cast<std::int8_t>(i / 2);
    car->data.wheels.push_back(wheel);
    pp::VehicleSuspensionWheel s;
    s.length = spec.suspensionLength;
    s.hardpointChassisSpace = v(at[i][0], spec.hardPointY, at[i][1]);
    car->suspension.wheels.push_back(s);
    car->steering.doesWheelSteer.push_back(i < 2 ? 1 : 0);
    // The four shares add up to 1, so the engine's torque is split evenly.
    car->transmission.wheelsTorqueRatio.push_back(0.25f);
    car->brake.wheels.push_back({});
  }
  // For the default radius the ratio below works out as 33.3 m/s / 0.35 m = 95.2 rad/s, or about
  // 909 rpm at the wheel, and 7500 / 909 = 8.25.
  car->transmission.gearsRatio = {2.0f, 1.5f, 1.0f, 0.75f};
  // 120 km/h at 7500 rpm in a gear of ratio 1.
  car->transmission.primaryTransmissionRatio = 7500.0f / (120.0f / 3.6f / spec.radius * 60.0f / 6.2831853f);
  car->tyreMarks.maxTyremarkEnergy = 280.0f;
  car->setWheelCollide(pp::VehicleRaycastWheelCollide::create().get());
  // Must follow setWheelCollide, which supplies the object. The wheels get the chassis's word, so
  // both are filtered alike.
  car->wheelCollide()->setFilterWord(chassisWord);
  return car;
}

// The world, its plane and one car on it (initialised here), stepped by the test.
struct CarWorld {
  // Declared first and so destroyed last, after the references to the plane and the car are
  // released.
  cstl::RefPtr<pp::World> world;
  cstl::RefPtr<pp::RigidBody> plane;
  cstl::RefPtr<pp::VehicleInstance> car;
  // Holds the result of init(), so that a test can check it, since a constructor cannot return it.
  bool initialized = false;

  CarWorld(float planeEdge, cstl::RefPtr<pp::VehicleInstance> made) : world(makeWorld(1000.0f)), car(made) {
    plane = makeMeshPlane(planeEdge);
    world->addRigidBody(plane.get());
    // The car is initialised before it joins the world, and its chassis is added just ahead of it.
    initialized = car->init();
    world->addRigidBody(car->chassis());
    car->addToWorld(*world);
  }
  ~CarWorld() {
    // Undoes the constructor in reverse: the car leaves before the chassis it acts on, and the
    // plane goes last.
    car->removeFromWorld(*world);
    world->removeRigidBody(car->chassis());
    world->removeRigidBody(plane.get());
  }
  // The qualifier is needed because this member hides the free function of the same name.
  void run(int steps) { physics_test::run(*world, steps); }
  pp::Vector4 velocity() const { return car->chassis()->linearVelocity(); }
  float speed() const {
    pp::Vector4 u = velocity();
    return std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  }
};

}  // namespace physics_test
