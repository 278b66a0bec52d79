#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "datamng/ext_pointer_data.h"
#include "game/environment/environment_records.h"
#include "vehicle/antenna.h"

namespace gfx {
struct SceneNode;
}

// The compiled records of a "Vehicle" section, in the native layout; the
// 32-bit layout of the data files follows from each field list.
namespace game {

// A node of a car's mesh by name. The node is found by the mesh that holds
// the record once its image is loaded (VehicleMesh's pass), null until then
// and for a name the mesh lacks.
struct NamedSceneNodePtr {
  static constexpr const char* kRttiName = "game::NamedSceneNodePtr";
  template <typename F>
  static void fields(F& f) {
    f(&NamedSceneNodePtr::name, datacompile::runtime(&NamedSceneNodePtr::node));
  }
  const char* name;
  gfx::SceneNode* node;
};

// One texture of a car, named in the image by its "TexItem" section and
// holding that section's texture once loaded.
struct VehicleTexData {
  static constexpr const char* kRttiName = "game::VehicleTexData";
  template <typename F>
  static void fields(F& f) {
    f(&VehicleTexData::texture);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(VehicleTexData* data);
  datamng::ExtPointerData texture;
};

// One level of detail of a car: its level mesh and the nodes the wheels,
// axles and antenna move.
struct VehicleMesh {
  static constexpr const char* kRttiName = "game::VehicleMesh";
  // The axle nodes are neither resolved nor posed.
  static constexpr std::uint32_t kNoAxles = 1;
  static constexpr std::uint32_t kNoAntenna = 2;
  // The mesh root's attachments are not refreshed.
  static constexpr std::uint32_t kNoAttachmentRefresh = 4;
  template <typename F>
  static void fields(F& f) {
    f(&VehicleMesh::wheelsPerAxle, &VehicleMesh::axlePosingOff, &VehicleMesh::mesh, &VehicleMesh::axleCount,
      datacompile::counted(&VehicleMesh::axles, &VehicleMesh::axleCount), &VehicleMesh::wheelCount,
      datacompile::counted(&VehicleMesh::wheels, &VehicleMesh::wheelCount), &VehicleMesh::extraCount,
      datacompile::counted(&VehicleMesh::extra, &VehicleMesh::extraCount), &VehicleMesh::antennaRoot,
      &VehicleMesh::flags);
  }
  // After the level mesh is resolved: its root's children at the identity,
  // the named nodes found in its node-name index and put under its root.
  static constexpr unsigned kPassBit = 0;
  static void pass(VehicleMesh* mesh);

  std::int32_t wheelsPerAxle;
  // Non-zero: the axles are not posed.
  std::int32_t axlePosingOff;
  LevelMeshWrapper mesh;
  std::uint32_t axleCount;
  NamedSceneNodePtr* axles;
  // One per kit wheel.
  std::uint32_t wheelCount;
  NamedSceneNodePtr* wheels;
  std::uint32_t extraCount;
  NamedSceneNodePtr* extra;
  NamedSceneNodePtr antennaRoot;
  std::uint32_t flags;
};

// The near and the far mesh of a car, and the one shown (empty in the image).
struct VehicleLodMeshes {
  static constexpr const char* kRttiName = "game::VehicleLodMeshes";
  template <typename F>
  static void fields(F& f) {
    f(&VehicleLodMeshes::lod, datacompile::runtime(&VehicleLodMeshes::current));
  }
  VehicleMesh* lod[2];
  VehicleMesh* current;
};

// The base of controller and camera data: the type picks what is built of it.
struct TypifiedData {
  static constexpr const char* kRttiName = "game::TypifiedData";
  template <typename F>
  static void fields(F& f) {
    f(&TypifiedData::type);
  }
  std::int32_t type;
};

// The game's tuning of one car. Angles are in radians and speeds in m/s
// once stored, unless a field says otherwise.
struct VehicleGameData {
  static constexpr const char* kRttiName = "game::VehicleGameData";
  template <typename F>
  static void fields(F& f) {
    using D = VehicleGameData;
    f(&D::scale, &D::jumpSpeed, &D::boostTorqueFactor, &D::boostSpeedFactor, &D::boostMaxSteeringAngle,
      &D::boostMaxSpeedFullSteeringAngle, &D::boostTorqueFactorAtMinRPM, &D::boostTorqueFactorAtMaxRPM,
      &D::boostResistanceFactorAtMinRPM, &D::boostResistanceFactorAtOptRPM, &D::boostResistanceFactorAtMaxRPM,
      &D::boostWheelsFriction, &D::maxBoostTime, &D::topSpeed, &D::airControlActivationHeight,
      &D::airControlThresholdScale, &D::airPitchAngularSpeed, &D::airRollAngularSpeed, &D::airYawAngularSpeed,
      &D::airReorientVerticalTolerance, &D::verticalContactThreshold, &D::verticalContactFriction,
      &D::verticalContactRestitution, &D::playerVsAiBounceFriction, &D::playerVsAiBounceMassMultiplier,
      &D::detectDriftInterval, &D::detectDriftTolerance, &D::detectDriftMinSpeed, &D::vehicleManualWheelAngleSpeed,
      &D::vehicleManualWheelMaxAngle, &D::reorientStrength, &D::reorientDamping, &D::wheelsDriftSlipAngles,
      &D::surfaceTypeCount, datacompile::counted(&D::surfaceTypes, &D::surfaceTypeCount),
      datacompile::counted(&D::surfacesFriction, &D::surfaceTypeCount),
      datacompile::counted(&D::surfacesSpeedFactors, &D::surfaceTypeCount), &D::maxGhostTime, &D::ghostShowDelay,
      &D::wheelTraceWidth, &D::lodDistanceSquare, &D::boostLostSpeed, &D::vibraBoostDelay, &D::vibraBoostPower,
      &D::smokingRingInAirTime, &D::bodyDustEffectTime, &D::minCollisionIntensity, &D::rpmTremblingPeriod,
      &D::minTremblingRPM, &D::minTrembling, &D::maxTremblingRPM, &D::maxTrembling, &D::textures, &D::antenna,
      &D::changeScaleDist, &D::maxScaleDist, &D::maxScale, &D::engineSoundName);
  }

  float scale;
  float jumpSpeed;
  float boostTorqueFactor;
  float boostSpeedFactor;
  float boostMaxSteeringAngle;
  float boostMaxSpeedFullSteeringAngle;
  float boostTorqueFactorAtMinRPM;
  float boostTorqueFactorAtMaxRPM;
  float boostResistanceFactorAtMinRPM;
  float boostResistanceFactorAtOptRPM;
  float boostResistanceFactorAtMaxRPM;
  float boostWheelsFriction[4];
  float maxBoostTime;
  // km/h.
  float topSpeed;
  float airControlActivationHeight;
  float airControlThresholdScale;
  float airPitchAngularSpeed;
  float airRollAngularSpeed;
  float airYawAngularSpeed;
  float airReorientVerticalTolerance;
  float verticalContactThreshold;
  float verticalContactFriction;
  float verticalContactRestitution;
  float playerVsAiBounceFriction;
  float playerVsAiBounceMassMultiplier;
  float detectDriftInterval;
  float detectDriftTolerance;
  // km/h.
  float detectDriftMinSpeed;
  float vehicleManualWheelAngleSpeed;
  float vehicleManualWheelMaxAngle;
  // [0] the jump-flip recovery, [1] the air reorientation.
  float reorientStrength[2];
  float reorientDamping[2];
  float wheelsDriftSlipAngles[4];
  // The surface types and, per type, the wheel friction and top speed factors.
  std::int32_t surfaceTypeCount;
  std::int32_t* surfaceTypes;
  float* surfacesFriction;
  float* surfacesSpeedFactors;
  float maxGhostTime;
  float ghostShowDelay;
  float wheelTraceWidth;
  float lodDistanceSquare;
  float boostLostSpeed;
  float vibraBoostDelay;
  float vibraBoostPower;
  float smokingRingInAirTime;
  float bodyDustEffectTime;
  float minCollisionIntensity;
  std::int32_t rpmTremblingPeriod;
  float minTremblingRPM;
  float minTrembling;
  float maxTremblingRPM;
  float maxTrembling;
  VehicleTexData* textures[2];
  Antenna::Params antenna;
  float changeScaleDist;
  float maxScaleDist;
  float maxScale;
  // The suffix of the engine start event.
  const char* engineSoundName;
};

// The chase camera's tuning (type 0); degrees, km/h, metres and seconds.
struct VehicleDefaultCameraData : TypifiedData {
  static constexpr const char* kRttiName = "game::VehicleDefaultCameraData";

  struct SpeedDependentParams {
    static constexpr const char* kRttiName = "game::VehicleDefaultCameraData::SpeedDependentParams";
    template <typename F>
    static void fields(F& f) {
      using P = SpeedDependentParams;
      f(&P::speed, &P::position, &P::lookAt, &P::fov, &P::speedInfluenceOnDirection, &P::angularRelaxation);
    }
    float speed;
    float position[3];
    float lookAt[3];
    float fov;
    float speedInfluenceOnDirection;
    float angularRelaxation;
  };

  struct ShakingParams {
    static constexpr const char* kRttiName = "game::VehicleDefaultCameraData::ShakingParams";
    template <typename F>
    static void fields(F& f) {
      using P = ShakingParams;
      f(&P::totalShakeTime, &P::positionalShakePeriod, &P::positionalShakeAmp, &P::positionalShakeDisp,
        &P::bankingShakePeriod, &P::bankingShakeAmp, &P::bankingShakeDisp, &P::shakeInTime, &P::shakeOutTime);
    }
    float totalShakeTime;
    float positionalShakePeriod;
    float positionalShakeAmp[2];
    float positionalShakeDisp[2];
    float bankingShakePeriod;
    float bankingShakeAmp;
    float bankingShakeDisp;
    float shakeInTime;
    float shakeOutTime;
  };

  // Speed set 0 slow, 1 fast, 2 boost; shake slots 2 boost, 3 boost start, 4 high speed.
  static constexpr int kSpeedSets = 3;
  static constexpr int kShakes = 5;

  template <typename F>
  static void fields(F& f) {
    using D = VehicleDefaultCameraData;
    f(datacompile::base<TypifiedData>, &D::speedSets, &D::pitchAngularProportionalSpeed, &D::lowerMaxPitchAngle,
      &D::upperMaxPitchAngle, &D::freeControlAngularProportionalSpeed, &D::boostLerpTime, &D::cropFocalDist,
      &D::cropCenter, &D::winnerCameraLookAt, &D::winnerCameraDist, &D::winnerCameraPitchAngle, &D::winnerCameraFov,
      &D::winnerCameraAngularSpeed, &D::winnerCameraStartFocalDist, &D::winnerCameraLerpTime, &D::startCameraLookAt,
      &D::startCameraDist, &D::startCameraPitchAngle, &D::startCameraSlope, &D::startCameraLerpTime,
      &D::airPitchHeight, &D::airPitchAngle, &D::highSpeedShakeSpeedTolerance, &D::shakes);
  }

  SpeedDependentParams speedSets[kSpeedSets];
  float pitchAngularProportionalSpeed;
  float lowerMaxPitchAngle;
  float upperMaxPitchAngle;
  float freeControlAngularProportionalSpeed;
  float boostLerpTime;
  float cropFocalDist;
  float cropCenter[2];
  float winnerCameraLookAt[3];
  float winnerCameraDist;
  float winnerCameraPitchAngle;
  float winnerCameraFov;
  float winnerCameraAngularSpeed;
  float winnerCameraStartFocalDist;
  float winnerCameraLerpTime;
  float startCameraLookAt[3];
  float startCameraDist;
  float startCameraPitchAngle;
  float startCameraSlope[2];
  float startCameraLerpTime;
  float airPitchHeight;
  float airPitchAngle;
  float highSpeedShakeSpeedTolerance;
  ShakingParams shakes[kShakes];
};

// The player's input controller's tuning (type 0).
struct VehicleInputControllerData : TypifiedData {
  static constexpr const char* kRttiName = "game::VehicleInputControllerData";
  template <typename F>
  static void fields(F& f) {
    using D = VehicleInputControllerData;
    f(datacompile::base<TypifiedData>, &D::slopeChangePointX, &D::initialSlope, &D::forwYSpeed, &D::forwXSpeed,
      &D::backYSpeed, &D::backXSpeed, &D::airControlAccelTime, &D::sensorPitchDeadZone, &D::sensorRollDeadZone,
      &D::sensorYawDeadZone, &D::sensorPitchMaxAngle, &D::sensorRollMaxAngle, &D::sensorYawMaxAngle);
  }
  float slopeChangePointX;
  float initialSlope;
  float forwYSpeed;
  float forwXSpeed;
  float backYSpeed;
  float backXSpeed;
  float airControlAccelTime;
  float sensorPitchDeadZone;
  float sensorRollDeadZone;
  float sensorYawDeadZone;
  float sensorPitchMaxAngle;
  float sensorRollMaxAngle;
  float sensorYawMaxAngle;
};

}  // namespace game
