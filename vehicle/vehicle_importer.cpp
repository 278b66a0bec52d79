/*
 * Turns stored car sections into live Vehicle objects, keeps them in one entry list and answers
 * the rest of the game's questions about them. Import reads a section's images in a fixed order,
 * checks them, builds the car with its controller and camera, and only then adds the entry; a
 * refusal puts back what was read. Release removes the entry, destroys the car and walks the same
 * images again to unload them. Lookups and drawing scan the list, while the per-car calls mostly
 * forward to the Vehicle they are given and answer a null one with a neutral value.
 */
#include "vehicle/vehicle_importer.h"

#include <algorithm>
#include <new>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "datacompile/image/image_format.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "game/physics/physics_packfile_resource.h"
#include "game/ports/network.h"
#include "gfx/scene/camera.h"
#include "math/frustum/frustum.h"
#include "platform/physics/vehicle_wheel_collide.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/camera/vehicle_default_camera.h"
#include "vehicle/car_path/ai_vehicle_controller.h"
#include "vehicle/car_path/path_profile_writer.h"
#include "vehicle/car_path/vehicle_frame.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/controller/vehicle_input_controller.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_wheel_set.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr char kChannel[] = "vehicle";

// Where the images of one section start, in reading order, as far as read.
struct ReadImages {
  // One slot for each readImage call in OnDataImport: mesh set, game data, controller and camera
  // data. readImage does not test the bound, so a fifth image needs a larger value here.
  static constexpr int kMax = 4;
  std::int64_t at[kMax];
  int count = 0;
};

// The images back to their stored form, the last read first.
void giveBack(void* data, fs::FILE_BIN_READER* reader, const ReadImages& images) {
  // The test lowers i before the body uses it, so a count of 3 visits 2, 1, 0 and a count of 0
  // visits nothing. Each unload works from the reader's position, hence the seek first.
  for (int i = images.count; i-- > 0;) {
    reader->Seek(images.at[i], fs::FS_SEEK_SET);
    sbf2::unloadDatacompileData(data, reader);
  }
}

// Notes the stream position before loading but records it only on success, so giveBack never tries
// to unload an image that was refused.
template <typename T>
T* readImage(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t reference,
             ReadImages& images) {
  std::int64_t at = reader->Tell();
  T* root = sbf2::loadDatacompileData<T>(loader, data, reader, reference);
  if (root) images.at[images.count++] = at;
  return root;
}

// Whether the controller data, loaded between the two stream positions, is
// the record its type's controllers read.
bool controllerDataFits(void* data, std::int64_t from, std::int64_t to, const TypifiedData* controller) {
  auto base = reinterpret_cast<std::uintptr_t>(data);
  // The stream offset is rounded up to 4 for the root word, and the image begins at the next
  // aligned address after that word. With base 0x10000, from 0x101 and an alignment of 16, the
  // word is at 0x10104 and the image at 0x10110. The mask needs a power of two as alignment.
  std::uintptr_t rootWord = base + ((static_cast<std::uintptr_t>(from) + 3) & ~std::uintptr_t{3});
  std::uintptr_t imageAt = (rootWord + 4 + datacompile::kStreamImageAlignment - 1) &
                           ~std::uintptr_t{datacompile::kStreamImageAlignment - 1};
  std::uintptr_t end = base + static_cast<std::uintptr_t>(to);
  datacompile::ImageRelocator image;
  // The comparison has to come first: the addresses are unsigned, so end - imageAt would wrap to a
  // huge size if the image began past the end.
  if (imageAt > end || !image.inspect(reinterpret_cast<void*>(imageAt), end - imageAt)) return false;
  return vehicleControllerDataFits(image, controller);
}

// The mesh record can be present while the mesh it refers to is not, so both pointers are tested.
bool meshResolved(const VehicleMesh* mesh) { return mesh && mesh->mesh.mesh; }

// The car of the kit system: its one action of the kit's kind, on a chassis
// of the system, with its wheel collide's phantom there too; null when the
// system is not that.
pp::VehicleInstance* kitCarOf(const PhysicsPackfileResource& system, const char** why) {
  pp::System* s = system.system();
  pp::VehicleInstance* car = nullptr;
  // The cast picks out the actions that are cars; were there several, the last one would be kept.
  for (const auto& action : s->actions())
    if (auto* kit = dynamic_cast<pp::VehicleInstance*>(action.get())) car = kit;
  // The comma expression stores the reason and then yields null, so each failed check sets the
  // text that the caller passes to refuse.
  if (!car) return *why = "its physics data holds no car", nullptr;
  const auto& bodies = s->rigidBodies();
  // Compares by pointer identity: the chassis must be one of this system's own body objects, not
  // merely an equal one.
  if (std::none_of(bodies.begin(), bodies.end(), [car](const auto& b) { return b.get() == car->chassis(); }))
    return *why = "its car's chassis is not of its system", nullptr;
  if (car->wheelCount() < VehicleImporter::kMinWheels || car->wheelCount() > VehicleImporter::kMaxWheels)
    return *why = "its car has not 1 to 4 wheels", nullptr;
  // The order matters, as the phantom can be asked for only once the wheel collide is known to
  // exist.
  if (!car->isInitialized() || !car->wheelCollide() || !car->wheelCollide()->phantom())
    return *why = "its car has no wheel collide", nullptr;
  return car;
}

}  // namespace

// The player's input controller and the chase camera are built beside the cars.
bool startVehicleControllers() {
  // Registers the makers that createVehicleController and createVehicleCamera are meant to draw
  // on, so this belongs before the first car is imported.
  setVehicleControllerKind(ports::kInputController, &inputControllerKind());
  setVehicleCameraMaker(&makeVehicleDefaultCamera);
  return true;
}

// Takes back both registrations in the reverse order of startVehicleControllers.
void stopVehicleControllers() {
  setVehicleCameraMaker(nullptr);
  setVehicleControllerKind(ports::kInputController, nullptr);
}

VehicleImporter::VehicleImporter() : HDL_IMPORT(kTypeName) {
  // Room for the full number of cars is taken at once, and import refuses a car beyond it, so
  // adding an entry never moves the others. Pointers from findVehicleEntryByObject therefore
  // survive an import, though not the erase in OnRelease.
  entries_.reserve(kMaxVehicles);
  ports::installVehicles(this);
}

// Clears the port only while it still points here, so that another importer installed since then
// stays in place.
VehicleImporter::~VehicleImporter() {
  if (ports::vehicles() == this) ports::installVehicles(nullptr);
}

// An unknown version is turned down before anything is read, so there is nothing to give back.
// Every later failure goes through refuse.
bool VehicleImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                   fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) return false;
  ReadImages images;
  PhysicsPackfileResource kit;
  // Captures by reference, so it sees the images and the kit as they stand at the moment of
  // failure. The root reference is cleared before the images return to their stored form, since it
  // would otherwise point into them.
  auto refuse = [&](const char* why) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A Vehicle section is refused: %s", why);
    kit.release();
    if (loader) sbf2::setReferenceRootOf(loader, reference, nullptr);
    giveBack(data, reader, images);
    return false;
  };

  auto* meshes = readImage<VehicleLodMeshes>(loader, data, reader, reference, images);
  if (!meshes) return refuse("its mesh set's image is refused");
  auto* gameData = readImage<VehicleGameData>(loader, data, reader, reference, images);
  if (!gameData) return refuse("its game data's image is refused");
  PhysicsPackfileResource loaded = PhysicsPackfileResource::load(data, *reader);
  // Only the physics system is kept from the loaded data; the outer handle is released at once,
  // and an empty result is refused below.
  kit = loaded.physicsSystem();
  loaded.release();
  if (kit.isEmpty()) return refuse("its physics data is not one system");
  // Taken before the read, because controllerDataFits needs the positions on both sides of the
  // controller data to find and bound its image.
  std::int64_t controllerAt = reader->Tell();
  auto* controller = readImage<TypifiedData>(loader, data, reader, reference, images);
  if (!controller) return refuse("its controller data's image is refused");
  if (!controllerDataFits(data, controllerAt, reader->Tell(), controller))
    return refuse("its controller data is not the record of its type");
  auto* camera = readImage<VehicleDefaultCameraData>(loader, data, reader, reference, images);
  if (!camera) return refuse("its camera data's image is refused");

  const char* why = nullptr;
  // Both levels of detail must be there; a car with only one is refused.
  if (!meshResolved(meshes->lod[0]) || !meshResolved(meshes->lod[1])) return refuse("a mesh of it does not resolve");
  if (!kitCarOf(kit, &why)) return refuse(why);
  if (entries_.size() >= kMaxVehicles) return refuse("the scene has its nine cars already");

  // All checks lie before this point and no refusal follows a successful construction, so refuse
  // never has to undo a Vehicle.
  auto* vehicle = new (std::nothrow) Vehicle(meshes, gameData, kit);
  if (!vehicle) return refuse("no memory for the car");
  kit.release();
  createVehicleController(vehicle, controller);
  // Camera data of any other type makes no camera here. The camera methods below test getCamera()
  // and do nothing for a car without one.
  if (camera->type == 0) vehicle->setCamera(createVehicleCamera(vehicle, camera));
  entries_.push_back({vehicle, data, reference, meshes, gameData, controller, camera});
  if (loader) loader->setReferenceObject(reference, vehicle);
  return true;
}

void VehicleImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                                std::uint32_t reference) {
  // Section and reference together identify the car, as stored by the import. A release with no
  // matching entry, such as a second one, returns without touching the data.
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [&](const VehicleEntry& e) { return e.section == data && e.reference == reference; });
  if (at == entries_.end()) return;
  Vehicle* vehicle = at->vehicle;
  // The entry goes before the car is deleted, so no lookup can return a car under destruction. The
  // car in turn goes before its images are unloaded, as it was built from pointers into them.
  entries_.erase(at);
  delete vehicle;
  if (loader) {
    loader->setReferenceObject(reference, nullptr);
    sbf2::setReferenceRootOf(loader, reference, nullptr);
  }
  // The images lie as they were read: the mesh set and the game data, the
  // physics data, the controller and the camera data.
  reader->Seek(0, fs::FS_SEEK_SET);
  if (!sbf2::unloadDatacompileData(data, reader) || !sbf2::unloadDatacompileData(data, reader)) return;
  std::uint32_t count = 0;
  if (reader->ReadDWord(&count) != 4) return;
  // The physics data is skipped, not unloaded: a four-byte size, then the data from the next
  // multiple of 16. If the reader stands at 100 after a size of 500, the data starts at 112 and
  // the controller's image is sought from 612.
  std::uint64_t start = (static_cast<std::uint64_t>(reader->Tell()) + 15) & ~std::uint64_t(15);
  reader->Seek(static_cast<std::int64_t>(start + count), fs::FS_SEEK_SET);
  // Each unload leaves the reader where the next image is looked for, so the camera data is tried
  // only when the controller's succeeded.
  if (sbf2::unloadDatacompileData(data, reader)) sbf2::unloadDatacompileData(data, reader);
}

// The index holds only until a car is released, since erasing an entry moves the later ones down.
int VehicleImporter::entryIndexOf(const Vehicle* vehicle) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].vehicle == vehicle) return static_cast<int>(i);
  return -1;
}

Vehicle* VehicleImporter::getLocalPlayerVehicle(int n) {
  VehicleImporter* importer = get();
  if (!importer || n < 0) return nullptr;
  // n is lowered only for local players, because the first test cuts the second short. For a list
  // of local, AI, local and n = 1, the first car lowers n to 0, the AI car leaves it, and the
  // third is returned.
  for (const VehicleEntry& e : importer->entries_)
    if (e.vehicle->isLocalPlayer() && n-- == 0) return e.vehicle;
  return nullptr;
}

Vehicle* VehicleImporter::getVehicle(const char* name) {
  VehicleImporter* importer = get();
  if (!importer || !name) return nullptr;
  // Case is ignored, and of two cars with the same name the one earlier in the list is returned.
  for (const VehicleEntry& e : importer->entries_)
    if (cstl::compareNoCase(e.vehicle->name(), name) == 0) return e.vehicle;
  return nullptr;
}

// Writes at most room pointers and returns how many were written. With room for 3 and two lit cars
// of two materials each, the last material is dropped without notice.
int VehicleImporter::collectLights(const gfx::Material** out, int room) const {
  int n = 0;
  for (const VehicleEntry& e : entries_) {
    const Vehicle& v = *e.vehicle;
    if (!v.lightsOn || !v.effectsEnabled() || v.isGhost()) continue;
    for (int i = 0; i < 2; ++i)
      if (v.lightMaterial(i) && n < room) out[n++] = v.lightMaterial(i);
  }
  return n;
}

// Matches by the address of either light material, the same pointers that collectLights hands out.
VehicleEntry* VehicleImporter::findVehicleEntryByObject(const void* object) {
  if (!object) return nullptr;
  for (VehicleEntry& e : entries_)
    for (int i = 0; i < 2; ++i)
      if (e.vehicle->lightMaterial(i) == object) return &e;
  return nullptr;
}

Vehicle* VehicleImporter::findVehicleByChassis(const pp::RigidBody* body) {
  if (!body) return nullptr;
  for (const VehicleEntry& e : entries_)
    if (e.vehicle->chassis() == body) return e.vehicle;
  return nullptr;
}

void VehicleImporter::setShownFlag(Vehicle* vehicle) {
  if (vehicle) vehicle->setShownFlag();
}

Vehicle* VehicleImporter::vehicleAt(int i) {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  return i >= 0 && static_cast<std::size_t>(i) < entries_.size() ? entries_[static_cast<std::size_t>(i)].vehicle
                                                                  : nullptr;
}

bool VehicleImporter::isActive(Vehicle* vehicle) { return vehicle && vehicle->isActive(); }
bool VehicleImporter::isLocalPlayer(Vehicle* vehicle) { return vehicle && vehicle->isLocalPlayer(); }
float VehicleImporter::maxRotationAngleDeg(Vehicle* vehicle) {
  return vehicle ? vehicle->getMaxRotationAngleDeg() : 0.0f;
}
bool VehicleImporter::isHigherAboveGroundThan(Vehicle* vehicle, float h) {
  return vehicle && vehicle->isHigherAboveGroundThan(h);
}

int VehicleImporter::controllerKind(Vehicle* vehicle) {
  int kind = vehicle ? vehicle->controllerKind() : -1;
  // A missing car, or one whose kind is negative, counts as driven by the input controller.
  return kind < 0 ? ports::kInputController : kind;
}

const char* VehicleImporter::playerName(Vehicle* vehicle) { return vehicle ? vehicle->name() : ""; }

std::uint32_t VehicleImporter::controllerPlayerId(Vehicle* vehicle) {
  ports::Network* network = ports::network();
  // All bits set stands for no player when there is no car or no network.
  return vehicle && network ? network->findPlayerIdByName(vehicle->name()) : 0xFFFFFFFFu;
}

void VehicleImporter::explode(Vehicle* vehicle) {
  if (vehicle) vehicle->explode();
}

void VehicleImporter::updateController(Vehicle* vehicle, float step) {
  if (vehicle && vehicle->getController()) vehicle->getController()->update(step);
}

void VehicleImporter::update(Vehicle* vehicle, float step) {
  if (vehicle) vehicle->update(step);
}

void VehicleImporter::setControllerValue(Vehicle* vehicle, float dt) {
  if (vehicle) vehicle->setControllerValue(dt);
}

void VehicleImporter::setThrottle(Vehicle* vehicle, float dt) {
  if (vehicle) vehicle->setThrottle(dt);
}

void VehicleImporter::renderVehicles(const gfx::Camera& camera, const void*, const EnvironmentBuckets& buckets) {
  math::Frustum frustum;
  frustum.setFromMatrix(camera.viewProjection);
  for (const VehicleEntry& e : entries_) {
    Vehicle& vehicle = *e.vehicle;
    // The view test is centred on the first wheel, or on the chassis when the kit has no wheels.
    pp::Vector4 wheel = vehicle.kit().wheelCount() > 0 ? vehicle.kit().wheelTransform(0).translation
                                                       : vehicle.chassis()->transform().translation;
    math::Sphere sphere;
    sphere.centre = {wheel.x, wheel.y, wheel.z, 0};
    sphere.radius = kViewRadius;
    // Set before render, which is called for cars out of view too and is told so by its first
    // argument.
    vehicle.setInView(frustum.intersectsSphere(sphere));
    vehicle.render(vehicle.inView(), camera, buckets);
  }
}

void VehicleImporter::renderPlayerName(Vehicle* vehicle, const gfx::Camera& camera) {
  if (vehicle) vehicle->renderPlayerName(camera);
}

bool VehicleImporter::hasCamera(Vehicle* vehicle) { return vehicle && vehicle->getCamera(); }

void VehicleImporter::updateCamera(Vehicle* vehicle, float dt) {
  if (VehicleCamera* camera = vehicle ? vehicle->getCamera() : nullptr) camera->update(dt);
}

void VehicleImporter::restartCamera(Vehicle* vehicle) {
  if (VehicleCamera* camera = vehicle ? vehicle->getCamera() : nullptr) camera->reset();
}

void VehicleImporter::startCamera(Vehicle* vehicle) {
  if (VehicleCamera* camera = vehicle ? vehicle->getCamera() : nullptr) camera->startCamera();
}

void VehicleImporter::fillCamera(Vehicle* vehicle, gfx::Camera& camera) {
  if (VehicleCamera* own = vehicle ? vehicle->getCamera() : nullptr) own->apply(camera);
}

math::Vector4 VehicleImporter::position(Vehicle* vehicle) {
  math::Vector4 at = {0, 0, 0, 0};
  if (vehicle) vehicle->getTransform(&at);
  return at;
}

void VehicleImporter::notifyStats(Vehicle* vehicle) {
  if (vehicle) vehicle->notifyStats();
}

void VehicleImporter::onPause(Vehicle* vehicle) {
  if (vehicle) vehicle->onPause();
}

float VehicleImporter::boostValue(Vehicle* vehicle) { return vehicle ? vehicle->getBoostValue() : 0.0f; }

void VehicleImporter::setBoostLevel(Vehicle* vehicle, float countdown) {
  if (vehicle) vehicle->setBoostLevel(countdown);
}

void VehicleImporter::setBoostTime(Vehicle* vehicle, float fraction) {
  if (vehicle) vehicle->setBoostTime(fraction);
}

void VehicleImporter::resetPhysicsState(Vehicle* vehicle) {
  if (vehicle) vehicle->resetPhysicsState();
}

void VehicleImporter::hide(Vehicle* vehicle, float delay) {
  if (vehicle) vehicle->hide(delay);
}

void VehicleImporter::addToWorld(Vehicle* vehicle) { VehicleWheelSet::addToWorld(vehicle); }

void VehicleImporter::prepareForVirusRun(Vehicle* vehicle) {
  if (vehicle) vehicle->prepareForVirusRun();
}

bool VehicleImporter::holdsBomb(Vehicle* vehicle) { return vehicle && vehicle->holdsBomb(); }

void VehicleImporter::acquireBomb(Vehicle* vehicle) {
  if (vehicle) vehicle->acquireBomb();
}

void VehicleImporter::releaseBomb(Vehicle* vehicle) {
  if (vehicle) vehicle->releaseBomb();
}

bool VehicleImporter::isGhost(Vehicle* vehicle) { return vehicle && vehicle->isGhost(); }

math::Matrix44 VehicleImporter::vehicleFrame(Vehicle* vehicle) {
  math::Matrix44 frame;
  car_path::computeVehicleFrame(vehicle, &frame);
  return frame;
}

void VehicleImporter::requestProfileSwitch(Vehicle* vehicle) {
  // The cast gives null for a missing controller as well as for one of another kind, so only
  // AI-driven cars react.
  if (auto* driver = vehicle ? dynamic_cast<car_path::AIVehicleController*>(vehicle->getController()) : nullptr)
    driver->requestProfileSwitch();
}

// The level's restart: the driver back to neutral on its first profile.
void VehicleImporter::restartAiProfile(Vehicle* vehicle) {
  auto* driver = vehicle ? dynamic_cast<car_path::AIVehicleController*>(vehicle->getController()) : nullptr;
  if (!driver) return;
  // The input is cleared before the driver is put back on entry 0 of its profiles.
  driver->resetInput();
  driver->resetProfile(&driver->data().profiles[0], 0);
}

void VehicleImporter::attachPathProfileWriter(Vehicle* vehicle) {
  if (car_path::PathProfileWriter* writer = car_path::PathProfileWriter::get()) writer->attachVehicle(vehicle);
}

// For callers that hold no importer: with none installed the answer is null, the same as for an
// unknown body.
Vehicle* findVehicleByChassis(const pp::RigidBody* body) {
  VehicleImporter* importer = VehicleImporter::get();
  return importer ? importer->findVehicleByChassis(body) : nullptr;
}

VehicleEntry* findVehicleEntryByObject(const void* object) {
  VehicleImporter* importer = VehicleImporter::get();
  return importer ? importer->findVehicleEntryByObject(object) : nullptr;
}

}  // namespace game
