#pragma once

#include "datacompile/image/image_relocator.h"
#include "vehicle/records/vehicle_records.h"
#include "vehicle/vehicles_pool.h"

namespace vdm {
class JoystickVibraSystem;
}

namespace game {

class Vehicle;

// The driver of one car: the player's input, a computer driver, the local
// player of a network race or a remote player's replica. Owned by its
// vehicle, which deletes it with itself or when given another.
class VehicleController : public VehiclesPoolObject {
 public:
  explicit VehicleController(Vehicle* vehicle) : vehicle(vehicle) {}
  virtual ~VehicleController() = default;
  VehicleController(const VehicleController&) = delete;
  VehicleController& operator=(const VehicleController&) = delete;

  // The car's driver input to neutral, and the controller's own transient state cleared.
  virtual void resetInput() = 0;
  // Once a frame from the level's race frame.
  virtual void update(float dt) = 0;
  // Once a frame from the vehicle's update, after the physics step.
  virtual void updateTransform(float dt) = 0;
  // In every fixed physics step from the vehicle's controls step: writes the driver input.
  virtual void updateInput(float dt) = 0;
  // At the start of every fixed physics step, from the vehicle's step operation.
  virtual void afterPhysicsStep(float dt) = 0;
  // A named tuning value as a typed value text; true when the name was the controller's.
  virtual bool setParameter(int group, const char* name, int index, const char* value) = 0;
  virtual int getKind() const = 0;
  virtual void setVehicle(Vehicle* driven) { vehicle = driven; }
  Vehicle* driven() const { return vehicle; }
  // The finish cut-scene of a locally driven car started.
  virtual void onVehicleEvent(float /*delay*/) {}
  // The force-feedback player of a controller a local player drives.
  virtual vdm::JoystickVibraSystem* getVibration() { return nullptr; }
  // The car respawned in a network race: the local player's network
  // controller sends the new state so that other machines place it at once.
  virtual void onRespawn() {}

  // Set by the car's boost cut: a controller that reads a player's input
  // skips its next input step.
  bool skipNextInput = false;

 protected:
  Vehicle* vehicle;
};

// How one kind of controller is built: the maker, and the test that the
// loaded data of its type is the record it reads (the data's type word alone
// does not say how long the record is).
struct VehicleControllerKind {
  VehicleController* (*make)(const TypifiedData& data, Vehicle* vehicle);
  bool (*holdsData)(const datacompile::ImageRelocator& image, const TypifiedData* data);
};

// The holdsData of a kind whose data is a Data record.
template <typename Data>
bool holdsControllerData(const datacompile::ImageRelocator& image, const TypifiedData* data) {
  return image.objectAt<Data>(data) != nullptr;
}

// The kind 0 to 3 (those of ports::ControllerKind); null takes it away.
void setVehicleControllerKind(int kind, const VehicleControllerKind* entry);

// Whether the data, loaded in the inspected image, is the record every kind
// its type may build reads; true for types nothing is built for.
bool vehicleControllerDataFits(const datacompile::ImageRelocator& image, const TypifiedData* data);

// The controller the data's type asks for, attached to the vehicle: 0 and 1
// by their kinds; 2 the local network controller when the vehicle's name
// equals the local player's but for letter case, else the remote player's
// (kind 3), the network's player counter advancing either way; any other
// type, a kind not set or a failed construction attach nothing.
VehicleController* createVehicleController(Vehicle* vehicle, const TypifiedData* data);

}  // namespace game
