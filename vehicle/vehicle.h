#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/physics/physics_packfile_resource.h"
#include "game/volcheck/volume_checker.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "platform/physics/contact_listeners.h"
#include "platform/physics/shape.h"
#include "platform/physics/system.h"
#include "platform/physics/vehicle_instance.h"
#include "sound/emitter_handle.h"
#include "vehicle/kit/kit_vehicle.h"
#include "vehicle/kit/orient_action.h"
#include "vehicle/records/vehicle_records.h"
#include "vehicle/vehicle_airborne.h"
#include "vehicle/vehicle_contacts.h"
#include "vehicle/vehicle_sounds.h"

namespace font3 {
class Font;
}
namespace gfx {
class Material;
struct Camera;
}
namespace vmrk {
struct MARKER_DESCR;
}
namespace vfx {
class EffectsHolder;
}

namespace game {

class VehicleController;
class VehicleCamera;
struct VehicleWheelSet;
struct VehicleEffects;
struct EnvironmentBuckets;

// Places what hangs on the mesh's nodes again, unless its flags say not to.
void refreshRootAttachments(VehicleMesh& mesh);
// A marker's matrix as a car's placement.
math::Matrix44 markerPlacement(const vmrk::MARKER_DESCR& marker);
// What boost puts into the kit, from the tuning record.
BoostTuning boostTuningOf(const VehicleGameData& data);

// One car of a race: the kit car on its chassis in the main physics world,
// the meshes that show it, its driver and its camera, and the race state that
// rides on it. Made only by the vehicle importer, from a kit system that
// holds the chassis, the wheel collide's phantom and the car.
class Vehicle : public volCheck::VolumeCheckerUnit,
                public platform::physics::CollisionListener,
                public platform::physics::ContactMaterialListener {
 public:
  static constexpr char kPlayerMarker[] = "player_marker";
  // The ground snap's ray reaches this far down.
  static constexpr float kSnapRayLength = 10.0f;
  // The chassis copy the ground probe uses.
  static constexpr float kProbeShapeScale = 0.8f;
  // The player's RPM is reported averaged over this many frames.
  static constexpr int kRpmFrames = 5;
  // A respawned player's car leaves at this speed (m/s).
  static constexpr float kRespawnSpeed = 10.0f;
  static constexpr int kNameBytes = 256;
  // The nodes whose materials are the stop lights.
  static constexpr const char* kStopLightNodes[2] = {"stop_1", "stop_2"};
  // The player name's font, and the one while the car carries the virus.
  static constexpr char kNameFont[] = "Marvane_lvl_clear";
  static constexpr char kInfectedNameFont[] = "Marvane_lvl_infected";
  // The overlay colour of a ghost, and of a car that carries the virus.
  static constexpr float kGhostColor[4] = {0.05f, 0.4f, 0.4f, 0.2f};
  static constexpr float kInfectedColor[4] = {0.5f, 0.0f, 0.0f, 0.2f};
  // How long the infected look lasts after the bomb is taken.
  static constexpr float kBombLookTime = 2.0f;
  // Out of boost the hold time falls this much a second.
  static constexpr float kHoldTimeFall = 1.5f;
  // The vibration action of boost.
  static constexpr int kBoostVibration = 4;
  // The respawn volume over water: the car splashes this far above itself.
  static constexpr char kRespawnVolume[] = "vol_resp";
  static constexpr float kSplashRise = 1.5f;
  // The finish cut-scene's camera watches the car come to a stop in this time.
  static constexpr float kFinishStopTime = 3.0f;

  // The kit resource is the imported system; the vehicle keeps its own reference.
  Vehicle(VehicleLodMeshes* meshes, const VehicleGameData* data, const PhysicsPackfileResource& kitSystem);
  ~Vehicle() override;
  Vehicle(const Vehicle&) = delete;
  Vehicle& operator=(const Vehicle&) = delete;

  // The chassis position, interpolated to the world's current time.
  void getTransform(math::Vector4* position) override;
  // The contact points of the chassis reach the car's collision handling.
  void contactProcessCallback(const platform::physics::ContactEvent& event) override;
  void contactPointAddedCallback(const platform::physics::ContactPointEvent& event) override;
  void contactPointRemovedCallback(const platform::physics::ContactPointEvent& event) override;
  // Bounce and grip by the kind of partner, inside the step.
  void contactMaterialCallback(platform::physics::ContactMaterial& material) override;

  // Once a frame after the physics step.
  void update(float dt);
  // The step operation, first in every fixed physics step, before the
  // controls step: the controller's own step while the car is in the world.
  void setThrottle(float dt);
  // The controls step of every fixed physics step: the controller's input
  // unless locked, then the top-speed ratio of the ground under the wheels.
  void setControllerValue(float dt);

  // Back on the track at the placement: ghost and cut-scenes off, and for
  // the local player's car snapped to the ground with its input reset.
  void place(const math::Matrix44& placement);
  // Nothing when no marker has the name.
  void placeOnMarker(const char* name);
  void setTransform(const math::Matrix44& placement, bool snapToGround, bool resetWheels, bool resetState);
  // How high the chassis stands over the ground on its springs at rest.
  float standingHeight() const;
  // Asks for a place at the player marker in the next update.
  void setShownFlag() { replaceRequest_ = true; }
  // The next setTransform is a network re-place: its target is remembered
  // before and after the ground snap.
  void flagNetworkReplace() { networkReplace_ = true; }
  // The two targets of the last network re-place, zero before any.
  static void lastNetworkReplace(math::Vector4* before, math::Vector4* after);
  void setGhost(bool on, float timeLimit, float showDelay);
  void becomeGhost();
  float ghostTimeLimit() const { return ghostTimeLimit_; }
  float ghostShowDelay() const { return ghostShowDelay_; }

  // Boost. The reserve is in seconds; the controllers start and stop it.
  // Nothing starts in boost or with nothing left.
  void startBoost();
  void stopBoost();
  // The level's cut: boost stops and the player's input skips a step.
  void cutBoost();
  bool inBoost() const { return kitCar_.isBoosting(); }
  // The reserve as a fraction of maxBoostTime.
  float getBoostTime() const;
  void setBoostTime(float fraction);
  // The reserve in seconds.
  float getBoostValue() const { return boostLeft_; }
  float boostHoldTime() const { return boostHold_; }
  // The engine-start countdown the race start hands out.
  void setBoostLevel(float countdown) { engineStartCountdown_ = countdown; }
  float engineStartCountdown() const { return engineStartCountdown_; }
  // The game pauses: boost stops and the driver input goes neutral.
  void onPause();
  // A sound event on the car's emitter.
  void playSound(const char* event) { emitter_.postEvent(event); }
  // -1 before the emitter is first used.
  std::int32_t emitterId() const { return emitter_.id(); }
  // The named effect on the shown mesh's root, while effects are enabled.
  void startEffect(const char* name);

  // The virus run's bomb; the server reports what happens to it.
  void acquireBomb();
  void releaseBomb();
  void detonateBomb();
  bool holdsBomb() const { return holdsBomb_; }
  float bombElapsed() const { return bombElapsed_; }
  float bombLookTimer() const { return bombLookTimer_; }

  // Full life again; the player's car at the race statistics' respawn point
  // for the mode, moving off; then a ghost for a while.
  void respawn(int mode);
  // Out of the world for the delay; VehicleWheelSet::addToWorld brings it back.
  void hide(float delay);
  float hideDelay() const { return hideDelay_; }
  // Hidden with a delay still running: drawn, its opacity rising from 0 to
  // 1 over the delay hide was given.
  bool fadingIn() const { return !active_ && hideDelay_ > 0 && fadeTime_ > 0; }
  // Back at the last placement as it stands, its state reset, the input neutral.
  void resetPhysicsState();

  // The player's finish: the camera watches the car stop, the driver spins
  // out, and the end is raised once the car rested for the duration.
  void playFinishRaceCutscene(float duration);
  void stopFinishRaceCutscene();
  bool finishCutSceneRunning() const { return finishCutScene_; }
  // At the player marker, shown off by the winner camera, the computer's cars
  // hidden; the end is raised after the delay.
  void playWinnerCutscene(float delay);
  bool winnerCutScenePending() const { return winnerCutScene_; }
  void stopCameraFollowing(float stopTime);
  // Any wheel on or near the ground and slower than 1 m/s.
  bool isResting() const;

  void onVolumeEnter(const char* name, vmrk::VOLUME_DESCR* volume) override;
  void onVolumeExit(const char* name, vmrk::VOLUME_DESCR* volume) override;

  // Slot 0 the main colour, 1 to 3 the decals, whose intensity is the flag;
  // hue, saturation and lightness in 0..1, on both meshes.
  void setColor(int slot, float h, float s, float l, bool decal);

  // Only for a computer's car: locked, input neutral, state reset.
  void disableAI();
  // Locking also puts the input to neutral and resets the state.
  void changeControllerState(bool lock);
  void lockController();
  void unlockController();
  // The virus run takes the reserve and the automatic respawn; not from a computer's car.
  void prepareForVirusRun();
  bool autoRespawnAllowed() const { return autoRespawn_; }
  // Cut to 255 characters.
  void setNickName(const char* name);

  // The grip the input controller takes and gives back: the wheels'
  // viscosity friction and slip angles from the saved values or 0, and the
  // extra torque factor.
  void setViscosityFriction(bool on);
  void setSlipAngles(bool on);
  void setExtraTorque(bool on);

  // Shows mesh lod (0 near, 1 far) under the level's scene root; effects
  // run only with the near one. With antenna values the antenna follows the
  // mesh: out of the world for a mesh without one, else built the first time
  // at the scale, put in the world and posed on the chassis.
  void selectLod(int lod, float scale, const Antenna::Params* antenna);
  // The near mesh with the antenna and effects, posed unenlarged, as the level asks after a reset.
  void resetLod();
  // 0 or 1, -1 before the first selection.
  int currentLod() const;
  // The mesh shown now, null before the first selection.
  VehicleMesh* currentLodMesh() const { return meshes_ ? meshes_->current : nullptr; }

  // Parts (vehicle_parts.cpp). The frame's mesh by the camera's distance,
  // posed; without a camera the shown mesh is posed as it is.
  void updateLod(const gfx::Camera* camera);
  // 1, or for an unlocked computer's car its enlargement at its depth in front of the camera.
  float distanceFactor(const gfx::Camera& camera) const;
  // Wheels, axles and antenna nodes from the physics, the root on the chassis
  // at scale times factor; enlarged, lifted so that the wheels stand on the ground.
  void poseMesh(VehicleMesh& mesh, float scale, float factor);
  // The drawn spin of each wheel, by its kit spin in clamped steps, kept within a turn each way.
  void advanceWheelSpin(float dt);
  float wheelSpinAngle(int k) const { return k >= 0 && k < kSpinWheels ? wheelSpin_[k] : 0.0f; }
  // The shown mesh's wheels with the kit's steering and springs, turned by the drawn spin.
  void reposeWheels();
  // Where the wheel node of the mesh draws its wheel while at the identity.
  math::Vector4 wheelRestOffset(int lod, int wheel) const;

  // A named tuning value as a typed value text (vehicle_parameters.cpp): the
  // car's own names first, then the controller's, then the camera's; true
  // when one took it. An element index outside its list answers false and
  // changes nothing.
  bool setParameter(int tag, const char* name, int index, const char* value);

  // Sounds and telemetry (vehicle_sounds.cpp). The frame's ground and skid
  // sounds go through a mixer begun on the car's emitter and state.
  void mixSurfaceSounds(SurfaceSoundMixer& mixer);
  // The boost's flame, or in the shadow its darker one, on the shown mesh while effects run.
  void updateBoostEffects();
  // What the emitter hears as "RPM": 0 before the engine starts.
  float engineRpm() const { return rpm_; }
  bool engineStarted() const { return engineStarted_; }
  const RpmRing& rpmRing() const { return rpmRing_; }
  // Whether the car's part of the last view was inside its frustum.
  bool inView() const { return inView_; }
  void setInView(bool visible) { inView_ = visible; }

  // Null is ignored; the previous controller is deleted. A controller taken
  // from another car leaves that car without one.
  void setController(VehicleController* controller);
  VehicleController* getController() const { return controller_; }
  // The previous camera is deleted.
  void setCamera(VehicleCamera* camera);
  VehicleCamera* getCamera() const { return camera_; }
  // The near mesh's name, "" without one.
  const char* getMeshName() const;
  // The kit car's name: its chassis body's.
  const char* name() const;

  // Ignored for a network ghost unless forced; raises the maximum when above it.
  void setVehicleLife(float value, bool force);
  float getVehicleLife() const { return life_; }
  void setVehicleMaxLife(float value) { maxLife_ = value; }
  float getVehicleMaxLife() const { return maxLife_; }
  void explode();
  // Unless a computer drives it: the race statistics hear that it finished.
  void notifyStats();
  void getPositionLua(math::Vector4* position, math::Vector4* forward) const;
  // Controller kind 2 in a network game, kind 0 otherwise.
  bool isLocalPlayer() const;
  bool aiControlled() const;
  // The controller kind, -1 without one.
  int controllerKind() const;

  bool isActive() const { return active_; }
  bool isGhost() const { return ghost_; }
  bool controllerLocked() const { return controllerLocked_; }
  bool heldByNpc = false;
  // Set by the camera while its high-speed shake runs.
  bool highSpeedShake = false;
  // The player's driver holds the accelerator.
  bool accelerating = false;
  // The stop lights shine; their materials are found through the nodes "stop_1" and "stop_2".
  bool lightsOn = false;
  const gfx::Material* lightMaterial(int i) const { return lightMaterials_[i]; }
  // Null when the font is not loaded.
  font3::Font* nameFont(bool infected) const { return nameFonts_[infected ? 1 : 0]; }
  const char* nickname() const { return nickname_; }
  bool effectsEnabled() const { return effectsEnabled_; }

  const VehicleGameData& gameData() const { return *data_; }
  VehicleLodMeshes* meshes() const { return meshes_; }
  platform::physics::VehicleInstance& kit() const { return kitCar_.kit(); }
  KitVehicle& kitVehicle() { return kitCar_; }
  platform::physics::RigidBody* chassis() const { return kitCar_.kit().chassis(); }
  platform::physics::System* system() const { return system_.get(); }
  std::uint32_t systemGroup() const { return group_; }
  std::uint32_t chassisFilter() const;
  std::uint32_t wheelCollideFilter() const;
  std::uint32_t ghostFilter() const;
  const platform::physics::Shape* probeShape() const { return probeShape_.get(); }
  OrientAction* airOrientation() const { return airOrient_.get(); }
  OrientAction* wallDeflection() const { return wallDeflect_.get(); }
  const Antenna& antenna() const { return antenna_; }
  // Keeps the wall deflection in the world for the time.
  void deflectFromWall(float seconds);
  float wallDeflectionTimeLeft() const { return wallDeflectTime_; }
  const VehicleContacts& contacts() const { return contacts_; }
  // The body last found above the chassis.
  const platform::physics::CollisionObject* overheadBody() const { return overhead_.get(); }

  // The arcade handling in the air (vehicle_airborne.cpp); the controllers call these.
  void jump();
  void airPitch(float x);
  void airYaw(float x);
  void airRoll(float x);
  bool canStartAirControl() const;
  void startAirControl();
  void stopAirControl(bool keepHigh);
  bool isJumping() const { return air_.isJumping(); }
  // Whether the car can act (jump); flipped, whether it needs righting.
  bool flipTest(bool* flipped) const;
  bool isHigherAboveGroundThan(float h) const { return air_.probe.distance > h; }
  // The larger of the flight's pitch and roll turns, in degrees.
  float getMaxRotationAngleDeg() const;
  math::Vector4 upAxis() const;
  bool isUpsideDown() const;
  bool anyWheelOnGround() const;
  bool allWheelsOnGround() const;
  // Touching something for long with the pedal held, or lying near the ground.
  bool isStuck() const;
  const VehicleAirborne& airborne() const { return air_; }

  // Surface effects, damage and drawing (vehicle_effects.cpp,
  // vehicle_damage.cpp, vehicle_traces.cpp, vehicle_render.cpp).
  // 0 above a quarter of the maximum life, 1 above a tenth, 2 above 0, 3 wrecked.
  int getDamageLevel() const;
  // Back to level 0 without a sound, the damage effect and the explosion gone.
  void resetDamageState();
  // The take-off of a jump and a landing after the air time.
  void jumpEffects();
  void landingEffects(float airTime);
  // A contact point with the partner: dust, sparks and splinters by its type.
  void collisionEffects(const platform::physics::RigidBody* partner, const math::Vector4& point,
                        const math::Vector4& normal, float impulse);
  // The car's part of a view: the light under it, its opacity near the
  // camera, and, when visible, its items to the buckets' first group.
  void render(bool visible, const gfx::Camera& camera, const EnvironmentBuckets& buckets);
  // Another player's name over the car, unless it is hidden or nameless; the
  // option "PlayerNameScreenAligned" (default 1) lays it flat on the screen,
  // 0 stands it upright facing the camera.
  void renderPlayerName(const gfx::Camera& camera);
  const VehicleEffects& surfaceEffects() const { return *effects_; }
  // The infected look lasts while this is above 0.
  float virusTimer() const { return bombLookTimer_; }
  gfx::Material* overlayMaterial(int skinned) const { return overlayMaterials_[skinned ? 1 : 0]; }

 private:
  friend struct VehicleWheelSet;

  void applyFilter(std::uint32_t chassisWord, std::uint32_t wheelWord);
  // What a reset clears; the normal filter too, unless the caller keeps the current one.
  void resetVehicleState(bool refilter = true);
  void respawnAfterReplace();
  void respawned(bool found);
  void updateBomb();
  void updateGhost(float dt);
  void updateBoost(float dt);
  void updateCutScenes(float dt);
  void setOverlayColor(const float (&color)[4]);
  void removeOrientActions();
  // Surface effects (vehicle_effects.cpp, vehicle_damage.cpp, vehicle_traces.cpp).
  void prepareSurfaceEffects();
  void buildDrawItems(int lod);
  void releaseSurfaceEffects();
  void updateSurfaceEffects(float dt);
  void updateWheelTraces();
  // The strips into the blended list of the "wheelTrace" mesh's item, the
  // drawing made or dropped as the level's mesh comes and goes.
  void renderWheelTraces(const EnvironmentBuckets& buckets);
  void releaseWheelTraces();
  void updateDamage(float dt);
  void updateCollisionDust();
  void trampleGrass();
  int wheelSurfaceType(int wheel) const;
  float speedFactor() const;
  void holdWheelEffect(vfx::EffectsHolder** slot, const char* name, int wheel, float intensity);
  void updateLight();
  void takeTuning(const VehicleGameData& data);
  // After a change the kit caches: its data derived again.
  void reinitKit();
  bool setScale(float value);
  void prepareWheelNodes();
  void updateSounds(float dt);
  void updateEngine(float dt);
  void holdRootEffect(vfx::EffectsHolder** slot, const char* name, float intensity);
  void forgetSweptRootEffects();
  void releaseSoundEffects();
  // The light under the car, 1 in full light.
  float lightLevel() const;
  void findLightMaterials();
  void lookUpMaterialParameters();

  // Collisions (vehicle_collisions.cpp).
  void wallContact(const platform::physics::Vector4& normal);
  void collisionResponse(platform::physics::RigidBody* partner, Vehicle* other, const platform::physics::Vector4& normal,
                         float separatingSpeed);
  void reportCollision(platform::physics::RigidBody* partner, Vehicle* other, float intensity);
  void playCollisionSound(const platform::physics::RigidBody* partner, const Vehicle* other);
  void passBomb(Vehicle* other);
  void updateOverheadTracker();
  void playVibration(int action, float power = 1.0f);
  void shakeCamera(int kind, float strength);

  // Airborne (vehicle_airborne.cpp).
  void airStep(float dt);
  // Each frame: the flip test, the contact tracker and the stuck test.
  void updateRecovery(float dt);
  void probeGround();
  void updatePedalHold(float dt);
  void trackRotation();
  void updateAirTracker(float dt);
  void touchDown();
  void land(float airTime);
  void landingContact(const platform::physics::Vector4& normal);
  void endJump();
  void airReorientation();
  void orientInAir(const math::Matrix44& target, float strength, float damping);
  void sideHitShake(const platform::physics::Vector4& normal);
  void updateDrift(float dt);
  void clearAirborne();

  VehicleLodMeshes* meshes_;
  const VehicleGameData* data_;
  PhysicsPackfileResource kitSystem_;
  KitVehicle kitCar_;
  VehicleController* controller_ = nullptr;
  VehicleCamera* camera_ = nullptr;
  cstl::RefPtr<platform::physics::System> system_;
  cstl::RefPtr<platform::physics::Shape> probeShape_;
  cstl::RefPtr<OrientAction> airOrient_;
  cstl::RefPtr<OrientAction> wallDeflect_;
  Antenna antenna_;
  float wallDeflectTime_ = 0.0f;
  VehicleContacts contacts_;
  // Held: the body may leave the world before the next look.
  cstl::RefPtr<platform::physics::CollisionObject> overhead_;
  VehicleAirborne air_;
  sound::EmitterHandle emitter_;

  // Kit values restored after the contacts and the ghost mode change them.
  float savedMass_ = 0.0f;
  float savedSlipAngles_[4] = {};
  float savedViscosity_[4] = {};
  float savedExtraTorque_ = 0.0f;
  float savedDamperThreshold_ = 0.0f;
  std::uint32_t group_ = 0;

  float dt_ = 0.0f;
  float boostLeft_ = 0.0f;
  float boostHold_ = 0.0f;
  float vibraTimer_ = 0.0f;
  bool holdsBomb_ = false;
  std::uint64_t bombStart_ = 0;
  float bombElapsed_ = 0.0f;
  float bombLimit_ = 0.0f;
  float bombLookTimer_ = 0.0f;
  bool networkReplace_ = false;
  // A network ghost's hide delay is cleared once, by the first winner cut-scene.
  bool winnerMarked_ = false;
  math::Matrix44 lastPlacement_ = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // The two materials that carry "ghostColor", made by the surface effects.
  gfx::Material* overlayMaterials_[2] = {};
  float life_ = 1.0f;
  float maxLife_ = 1.0f;
  bool ghost_ = false;
  float ghostElapsed_ = 0.0f;
  float ghostTimeLimit_ = 0.0f;
  float ghostShowDelay_ = 0.0f;
  bool active_ = false;
  bool controllerLocked_ = false;
  bool replaceRequest_ = false;
  bool autoRespawn_ = true;
  bool effectsEnabled_ = true;
  bool finishCutScene_ = false;
  float finishTimer_ = 0.0f;
  bool winnerCutScene_ = false;
  float winnerTimer_ = 0.0f;
  float hideDelay_ = 0.0f;
  // The delay hide was last given: the length of the fade in.
  float fadeTime_ = 0.0f;
  float engineStartCountdown_;
  char nickname_[kNameBytes] = {};
  bool wheelOffGround_[4] = {};
  math::Vector4 linearVelocity_ = {0, 0, 0, 0};
  const gfx::Material* lightMaterials_[2] = {};
  font3::Font* nameFonts_[2] = {};
  bool inView_ = false;
  float rpmSum_ = 0.0f;
  int rpmFrames_ = 0;
  std::unique_ptr<VehicleEffects> effects_;
  // The car's copy of its tuning record, which data_ points at.
  VehicleGameData tuning_{};
  // Parts: each mesh's wheel rest offsets and the wheels' drawn spin.
  static constexpr int kSpinWheels = 4;
  std::vector<math::Vector4> wheelRest_[2];
  float wheelSpin_[kSpinWheels] = {};
  // Sounds: the engine, the slow-down sound, the ground sounds and the held effects.
  static constexpr int kSoundWheels = 4;
  RpmRing rpmRing_;
  float rpm_ = 0.0f;
  bool engineStarted_ = false;
  bool slowDownPlaying_ = false;
  SurfaceSoundState surfaceSounds_;
  vfx::EffectsHolder* boostEffect_ = nullptr;
  vfx::EffectsHolder* boostShadowEffect_ = nullptr;
  vfx::EffectsHolder* exhaustEffect_ = nullptr;
  vfx::EffectsHolder* exhaustShadowEffect_ = nullptr;
  // The effects manager's sweep count the held effects above were made under.
  std::uint64_t rootEffectSweeps_ = 0;
};

// Every car of the importer's list: locked, its input neutral, its state
// reset and its handbrake on; unlocking releases lock and handbrake.
void lockVehiclesControllers();
void unlockVehiclesControllers();

}  // namespace game
