/*
 * Turns a car's setup file, with the meshes, pictures and driver profiles it names, into binary
 * sections and a manifest that lists them for packing. buildCar reads the setup sections into one
 * Records object, whose members point at each other, and builds the meshes, textures and physics
 * blob beside it. buildSection then writes the records as images and notes the byte offsets of the
 * mesh and texture slots. writeCar comes after a successful buildCar and turns those offsets into
 * the manifest's references. Input and output files are tracked through the RunFiles object, which
 * is committed once at the end.
 */
#include "tools/carc/car_build.h"

#include <cstring>
#include <set>

#include "core/cstl/strings.h"
#include "core/vel/output.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/vehicle_action_data.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/setup_section.h"
#include "game/level/mesh_import.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/level_build.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/physdata/obj_points.h"
#include "tools/physdata/physics_source.h"
#include "tools/texconv/texconv.h"
#include "vehicle/car_path/ai_controller_data.h"
#include "vehicle/kit/compiled_wheel.h"
#include "vehicle/kit/kit_setup.h"
#include "vehicle/records/vehicle_records.h"
#include "vehicle/vehicle_importer.h"

namespace carc {

namespace {

namespace pp = platform::physics;
using gsf2::SETUP_SECTION;

// Pi / 180, from degrees in the setup file to radians in the records.
constexpr float kDegrees = 0.017453292f;
// 1 / 3.6, from km/h to m/s: 36 becomes 10.
constexpr float kKmh = 0.2777778f;
constexpr int kMaxWheels = 4;
constexpr char kAntennaPrefix[] = "antenna_";

// The setup reader's messages, kept for the reason a read failed.
class Messages final : public vel::OUTPUT {
 public:
  // A reader may report several problems in one read, so they are joined with "; " and the text
  // stays empty when there were none. readSetup tests for that emptiness.
  void Write(std::uint32_t, const char* text) override {
    if (!text_.empty()) text_ += "; ";
    text_ += text;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The result is always false, so a caller can set the reason and leave in one return statement.
bool fail(std::string* error, std::string why) {
  *error = std::move(why);
  return false;
}

// A null section counts as a section without the name, which lets the optional sections be passed
// on unchecked. When the read fails the fallback is returned, not whatever the call left in value.
// An index of -1 is used for a plain value and 0 upward for an element of a list.
float getFloat(const SETUP_SECTION* s, const char* name, float fallback, int index = -1) {
  float value = fallback;
  return s && s->GetFloat(name, &value, index) ? value : fallback;
}
int getInt(const SETUP_SECTION* s, const char* name, int fallback, int index = -1) {
  std::int32_t value = fallback;
  return s && s->GetInt(name, &value, index) ? value : fallback;
}
const char* getText(const SETUP_SECTION* s, const char* name, int index = -1) {
  const char* value = nullptr;
  return s && s->GetText(name, &value, index) ? value : nullptr;
}
// out is written only on success, so a caller can put its default there first and ignore the
// result, as the centre of mass and the camera's speed sets do.
bool getVector(const SETUP_SECTION* s, const char* name, float out[3], int index = -1) {
  gsf2::R3DV value{};
  if (!s || !s->GetR3DV(name, &value, index)) return false;
  for (int k = 0; k < 3; ++k) out[k] = value[k];
  return true;
}

// A float field of the game data: its name, place, element count and the
// factor that converts it as stored.
struct GameField {
  const char* name;
  // Exactly one of scalar and array is set, and readGameData picks its path by testing scalar.
  float game::VehicleGameData::*scalar;
  float* (*array)(game::VehicleGameData&);
  int count;
  float factor;
};

// The field name is also turned into the text looked up in the setup file, so renaming a member of
// the game data renames the setup entry too.
#define CARC_SCALAR(field, factor) {#field, &game::VehicleGameData::field, nullptr, 1, factor}
// Arrays of different lengths have different member pointer types and could not share one table
// column. A lambda that returns the first element gives them a common type.
#define CARC_ARRAY(field, n, factor) \
  {#field, nullptr, [](game::VehicleGameData& d) -> float* { return d.field; }, n, factor}
// A row here is enough to have a field read, converted and accepted by knownGameName. Most values
// are stored as given; the steering and drift slip angles go from degrees to radians and
// boostMaxSpeedFullSteeringAngle from km/h to m/s.
const GameField kGameFields[] = {
    CARC_SCALAR(scale, 1), CARC_SCALAR(jumpSpeed, 1), CARC_SCALAR(boostTorqueFactor, 1),
    CARC_SCALAR(boostSpeedFactor, 1), CARC_SCALAR(boostMaxSteeringAngle, kDegrees),
    CARC_SCALAR(boostMaxSpeedFullSteeringAngle, kKmh), CARC_SCALAR(boostTorqueFactorAtMinRPM, 1),
    CARC_SCALAR(boostTorqueFactorAtMaxRPM, 1), CARC_SCALAR(boostResistanceFactorAtMinRPM, 1),
    CARC_SCALAR(boostResistanceFactorAtOptRPM, 1), CARC_SCALAR(boostResistanceFactorAtMaxRPM, 1),
    CARC_ARRAY(boostWheelsFriction, 4, 1), CARC_SCALAR(maxBoostTime, 1), CARC_SCALAR(topSpeed, 1),
    CARC_SCALAR(airControlActivationHeight, 1), CARC_SCALAR(airControlThresholdScale, 1),
    CARC_SCALAR(airPitchAngularSpeed, 1), CARC_SCALAR(airRollAngularSpeed, 1), CARC_SCALAR(airYawAngularSpeed, 1),
    CARC_SCALAR(airReorientVerticalTolerance, 1), CARC_SCALAR(verticalContactThreshold, 1),
    CARC_SCALAR(verticalContactFriction, 1), CARC_SCALAR(verticalContactRestitution, 1),
    CARC_SCALAR(playerVsAiBounceFriction, 1), CARC_SCALAR(playerVsAiBounceMassMultiplier, 1),
    CARC_SCALAR(detectDriftInterval, 1), CARC_SCALAR(detectDriftTolerance, 1), CARC_SCALAR(detectDriftMinSpeed, 1),
    CARC_SCALAR(vehicleManualWheelAngleSpeed, 1), CARC_SCALAR(vehicleManualWheelMaxAngle, 1),
    CARC_ARRAY(reorientStrength, 2, 1), CARC_ARRAY(reorientDamping, 2, 1),
    CARC_ARRAY(wheelsDriftSlipAngles, 4, kDegrees), CARC_SCALAR(maxGhostTime, 1), CARC_SCALAR(ghostShowDelay, 1),
    CARC_SCALAR(wheelTraceWidth, 1), CARC_SCALAR(lodDistanceSquare, 1), CARC_SCALAR(boostLostSpeed, 1),
    CARC_SCALAR(vibraBoostDelay, 1), CARC_SCALAR(vibraBoostPower, 1), CARC_SCALAR(smokingRingInAirTime, 1),
    CARC_SCALAR(bodyDustEffectTime, 1), CARC_SCALAR(minCollisionIntensity, 1), CARC_SCALAR(minTremblingRPM, 1),
    CARC_SCALAR(minTrembling, 1), CARC_SCALAR(maxTremblingRPM, 1), CARC_SCALAR(maxTrembling, 1),
    CARC_SCALAR(changeScaleDist, 1), CARC_SCALAR(maxScaleDist, 1), CARC_SCALAR(maxScale, 1),
};
#undef CARC_SCALAR
#undef CARC_ARRAY

struct AntennaField {
  const char* name;
  float game::Antenna::Params::*field;
};
const AntennaField kAntennaFields[] = {{"antennaStrength", &game::Antenna::Params::antennaStrength},
                                       {"antennaDamping", &game::Antenna::Params::antennaDamping},
                                       {"antennaCfmAngMul", &game::Antenna::Params::antennaCfmAngMul}};
// Names that readGameData reads by hand, outside the two tables. A name added there must be added
// here too, or a car that uses it gets a warning that it is ignored.
const char* const kOtherGameNames[] = {"rpmTremblingPeriod", "surfaceTypes", "surfacesFriction",
                                       "surfacesSpeedFactors", "engineSoundName"};

// Everything a compiled car holds that its images point at.
struct Records {
  game::VehicleGameData game{};
  // The game data keeps bare pointers into these lists, so they must not grow once readGameData
  // has set the pointers.
  std::vector<std::int32_t> surfaceTypes;
  std::vector<float> surfacesFriction, surfacesSpeedFactors;
  std::string engineSound;
  // One row per mesh, near and far. The entries point at the text in wheelNames, which both rows
  // share.
  game::NamedSceneNodePtr wheels[2][kMaxWheels] = {};
  std::vector<game::NamedSceneNodePtr> axles[2];
  // Filled completely before any pointer to a name is taken, since growth of the vector would move
  // the strings.
  std::vector<std::string> axleNames;
  std::string wheelNames[kMaxWheels];
  game::VehicleMesh lod[2] = {};
  game::VehicleLodMeshes meshes{};
  game::VehicleInputControllerData input{};
  car_path::AIVehicleControllerData ai{};
  game::TypifiedData controller{};
  game::VehicleDefaultCameraData camera{};
  // Targets for the game data's texture pointers. They give each texture a slot within the image,
  // whose offset buildSection can then look up.
  game::VehicleTexData textures[2] = {};
};

// The pictures of the game data's texture sets, each a "TexItem" section.
bool buildTextures(const SETUP_SECTION* meshes, const std::filesystem::path& folder, const std::string& car,
                   tools::RunFiles& run, BuiltCar* out, std::string* error) {
  for (int i = 0; i < 2; ++i) {
    const char* picture = getText(meshes, "textures", i);
    if (!picture) continue;
    std::string path = (folder / picture).string();
    BuiltCar::Texture texture;
    // The stem without folder or extension names the section file and the pixel file in writeCar,
    // and ends the scene name: "skins/red.png" of car "a" gives "scenes/cars/a/red".
    texture.stem = std::filesystem::path(picture).stem().string();
    std::string name = "scenes/cars/" + car + "/" + texture.stem;
    tools::texconv::Picture pixels;
    tools::texconv::Converted converted;
    std::string why;
    // The steps run from left to right and stop at the first failure, so why holds the reason of
    // the step that failed.
    if (!tools::texconv::loadPicture(path, &pixels, &why) ||
        !tools::texconv::convert({pixels}, tools::texconv::Options{}, &converted, &why) ||
        !tools::texconv::writeSection(converted, name, &texture.section, &why) ||
        !tools::texconv::writePixelFile(converted, name, &texture.pixels, &why))
      return fail(error, "Meshes: textures[" + std::to_string(i) + "] " + picture + ": " + why);
    // The picture was loaded from its path and not through run.read, so it has to be reported as
    // an input separately.
    run.addInput(path);
    out->textures.push_back(std::move(texture));
  }
  return true;
}

bool knownGameName(const char* name) {
  for (const GameField& f : kGameFields)
    if (cstl::compareNoCase(f.name, name) == 0) return true;
  for (const AntennaField& f : kAntennaFields)
    if (cstl::compareNoCase(f.name, name) == 0) return true;
  for (const char* other : kOtherGameNames)
    if (cstl::compareNoCase(other, name) == 0) return true;
  return false;
}

void readGameData(const SETUP_SECTION* car, Records& r, std::vector<std::string>* warnings) {
  game::VehicleGameData& d = r.game;
  // These defaults must be in place before the loop below, which falls back on the value already
  // in the field. The other fields start at zero.
  d.scale = 1.0f;
  d.topSpeed = 120.0f;
  for (const GameField& f : kGameFields) {
    if (f.scalar) {
      // The factor applies to the fallback as well, so a nonzero default for a converted field has
      // to be given in the setup file's unit, degrees or km/h.
      d.*f.scalar = getFloat(car, f.name, d.*f.scalar) * f.factor;
      continue;
    }
    float* values = f.array(d);
    // Each element is looked up alone, so a list that is too short leaves the remaining elements
    // at their defaults.
    for (int i = 0; i < f.count; ++i) values[i] = getFloat(car, f.name, values[i], i) * f.factor;
  }
  for (const AntennaField& f : kAntennaFields) d.antenna.*f.field = getFloat(car, f.name, 0);
  d.rpmTremblingPeriod = getInt(car, "rpmTremblingPeriod", 0);
  // The length of surfaceTypes decides the length of all three lists. Missing frictions and speed
  // factors become 1, and entries beyond the last type are not read, so one count is enough for
  // the three.
  if (const gsf2::VAR_DESCRIPTOR* types = car ? car->FindVar(gsf2::VAR_TYPE_INT, "surfaceTypes") : nullptr) {
    for (int i = 0; i < types->GetCount(); ++i) {
      r.surfaceTypes.push_back(getInt(car, "surfaceTypes", -1, i));
      r.surfacesFriction.push_back(getFloat(car, "surfacesFriction", 1.0f, i));
      r.surfacesSpeedFactors.push_back(getFloat(car, "surfacesSpeedFactors", 1.0f, i));
    }
  }
  d.surfaceTypeCount = static_cast<std::int32_t>(r.surfaceTypes.size());
  // The pointers are taken only now that the lists have stopped growing. Without surface types
  // they stay null and the count is 0.
  if (!r.surfaceTypes.empty()) {
    d.surfaceTypes = r.surfaceTypes.data();
    d.surfacesFriction = r.surfacesFriction.data();
    d.surfacesSpeedFactors = r.surfacesSpeedFactors.data();
  }
  const char* sound = getText(car, "engineSoundName");
  // A car without a sound gets an empty string, so engineSoundName is never null.
  r.engineSound = sound ? sound : "";
  d.engineSoundName = r.engineSound.c_str();
  // A misspelt name would otherwise just leave its field at the default. It is reported as a
  // warning and does not stop the build.
  for (int i = 0; car && i < car->GetVariableCount(); ++i) {
    const char* name = car->GetVariable(i)->GetName();
    if (!knownGameName(name)) warnings->push_back(std::string("Car: unknown name \"") + name + "\" is ignored");
  }
}

// A camera float by name, a speed set's or a shake's as "speedSet<i>." or "shake<i>." and the field.
struct CameraField {
  const char* name;
  float* (*at)(game::VehicleDefaultCameraData&);
  int count;
  float factor;
};
// The two macros differ only in how they reach the first float, of an array or of a single field,
// so that readCamera can treat both alike.
#define CARC_CAMERA(field, n) {#field, [](game::VehicleDefaultCameraData& d) -> float* { return &d.field[0]; }, n, 1}
#define CARC_CAMERA1(field) {#field, [](game::VehicleDefaultCameraData& d) -> float* { return &d.field; }, 1, 1}
const CameraField kCameraFields[] = {
    CARC_CAMERA1(pitchAngularProportionalSpeed), CARC_CAMERA1(lowerMaxPitchAngle), CARC_CAMERA1(upperMaxPitchAngle),
    CARC_CAMERA1(freeControlAngularProportionalSpeed), CARC_CAMERA1(boostLerpTime), CARC_CAMERA1(cropFocalDist),
    CARC_CAMERA(cropCenter, 2), CARC_CAMERA(winnerCameraLookAt, 3), CARC_CAMERA1(winnerCameraDist),
    CARC_CAMERA1(winnerCameraPitchAngle), CARC_CAMERA1(winnerCameraFov), CARC_CAMERA1(winnerCameraAngularSpeed),
    CARC_CAMERA1(winnerCameraStartFocalDist), CARC_CAMERA1(winnerCameraLerpTime), CARC_CAMERA(startCameraLookAt, 3),
    CARC_CAMERA1(startCameraDist), CARC_CAMERA1(startCameraPitchAngle), CARC_CAMERA(startCameraSlope, 2),
    CARC_CAMERA1(startCameraLerpTime), CARC_CAMERA1(airPitchHeight), CARC_CAMERA1(airPitchAngle),
    CARC_CAMERA1(highSpeedShakeSpeedTolerance),
};
#undef CARC_CAMERA
#undef CARC_CAMERA1

// "speedSet1" and "fov" give "speedSet1Fov".
std::string indexed(const char* prefix, int i, const char* field) {
  std::string name = prefix + std::to_string(i) + field;
  // The index of the field's first letter. For "speedSet", 1 and "fov" it is 8 + 1 = 9, where the
  // "f" of "speedSet1fov" becomes "F".
  std::size_t at = std::strlen(prefix) + std::to_string(i).size();
  if (name[at] >= 'a' && name[at] <= 'z') name[at] = static_cast<char>(name[at] - 'a' + 'A');
  return name;
}

// A single float is looked up as a plain value and several as elements of a list. A missing one
// keeps what it holds.
void readFloats(const SETUP_SECTION* s, const std::string& name, float* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = getFloat(s, name.c_str(), values[i], count > 1 ? i : -1);
}

// Everything missing stays as the zeroed Records left it, so a car without a Camera section gets a
// camera of type 0 with zero values.
void readCamera(const SETUP_SECTION* s, game::VehicleDefaultCameraData& c) {
  c.type = getInt(s, "type", 0);
  for (const CameraField& f : kCameraFields) readFloats(s, f.name, f.at(c), f.count);
  for (int i = 0; i < game::VehicleDefaultCameraData::kSpeedSets; ++i) {
    auto& set = c.speedSets[i];
    const char* p = "speedSet";
    readFloats(s, indexed(p, i, "speed"), &set.speed, 1);
    readFloats(s, indexed(p, i, "fov"), &set.fov, 1);
    readFloats(s, indexed(p, i, "speedInfluenceOnDirection"), &set.speedInfluenceOnDirection, 1);
    readFloats(s, indexed(p, i, "angularRelaxation"), &set.angularRelaxation, 1);
    // position and lookAt are read as one vector value, unlike winnerCameraLookAt and
    // startCameraLookAt, which the table reads as lists of three floats.
    getVector(s, indexed(p, i, "position").c_str(), set.position);
    getVector(s, indexed(p, i, "lookAt").c_str(), set.lookAt);
  }
  for (int i = 0; i < game::VehicleDefaultCameraData::kShakes; ++i) {
    auto& shake = c.shakes[i];
    const char* p = "shake";
    readFloats(s, indexed(p, i, "totalShakeTime"), &shake.totalShakeTime, 1);
    readFloats(s, indexed(p, i, "positionalShakePeriod"), &shake.positionalShakePeriod, 1);
    readFloats(s, indexed(p, i, "positionalShakeAmp"), shake.positionalShakeAmp, 2);
    readFloats(s, indexed(p, i, "positionalShakeDisp"), shake.positionalShakeDisp, 2);
    readFloats(s, indexed(p, i, "bankingShakePeriod"), &shake.bankingShakePeriod, 1);
    readFloats(s, indexed(p, i, "bankingShakeAmp"), &shake.bankingShakeAmp, 1);
    readFloats(s, indexed(p, i, "bankingShakeDisp"), &shake.bankingShakeDisp, 1);
    readFloats(s, indexed(p, i, "shakeInTime"), &shake.shakeInTime, 1);
    readFloats(s, indexed(p, i, "shakeOutTime"), &shake.shakeOutTime, 1);
  }
}

// The type is stored both in the bare controller record and in the input data. The input fields
// are filled whatever the type is, and buildSection later writes just the record that matches it.
// Without a section the type is 0.
void readController(const SETUP_SECTION* s, Records& r) {
  r.controller.type = getInt(s, "type", 0);
  game::VehicleInputControllerData& d = r.input;
  d.type = r.controller.type;
  struct Field {
    const char* name;
    float game::VehicleInputControllerData::*field;
  };
  using D = game::VehicleInputControllerData;
  static const Field kFields[] = {
      {"slopeChangePointX", &D::slopeChangePointX}, {"initialSlope", &D::initialSlope},
      {"forwYSpeed", &D::forwYSpeed},               {"forwXSpeed", &D::forwXSpeed},
      {"backYSpeed", &D::backYSpeed},               {"backXSpeed", &D::backXSpeed},
      {"airControlAccelTime", &D::airControlAccelTime}, {"sensorPitchDeadZone", &D::sensorPitchDeadZone},
      {"sensorRollDeadZone", &D::sensorRollDeadZone},   {"sensorYawDeadZone", &D::sensorYawDeadZone},
      {"sensorPitchMaxAngle", &D::sensorPitchMaxAngle}, {"sensorRollMaxAngle", &D::sensorRollMaxAngle},
      {"sensorYawMaxAngle", &D::sensorYawMaxAngle},
  };
  for (const Field& f : kFields) d.*f.field = getFloat(s, f.name, 0);
}

// A computer driver's tuning and catch-up fields by name, and its profiles
// "profile0" to "profile2": files pathprof wrote, beside the setup file or
// else in the data folder.
bool readAiController(const SETUP_SECTION* s, const std::filesystem::path& folder, const std::filesystem::path& data,
                      tools::RunFiles& run, Records& r, std::string* error) {
  using D = car_path::AIVehicleControllerData;
  D& d = r.ai;
  // Copied from the controller record, so readController has to run first.
  d.type = r.controller.type;
  struct Field {
    const char* name;
    float D::*field;
  };
  static const Field kFields[] = {
      {"throttleRate", &D::throttleRate},   {"throttleRelease", &D::throttleRelease},
      {"steerRelax", &D::steerRelax},       {"aheadStart", &D::aheadStart},
      {"aheadFull", &D::aheadFull},         {"aheadDivisor", &D::aheadDivisor},
      {"behindStart", &D::behindStart},     {"behindFull", &D::behindFull},
      {"behindFactor", &D::behindFactor},   {"speedFactor", &D::speedFactor},
      {"endFraction", &D::endFraction},     {"endFactor", &D::endFactor},
      {"startFraction", &D::startFraction}, {"startFactor", &D::startFactor},
  };
  for (const Field& f : kFields) d.*f.field = getFloat(s, f.name, 0);
  d.catchUpMode = getInt(s, "catchUpMode", 0);
  for (int i = 0; i < D::kProfiles; ++i) {
    car_path::PathProfile& profile = d.profiles[i];
    // A profile the setup does not name is still complete: it has the standard interval, the drive
    // mode and no entries.
    profile.sampleInterval = car_path::PathProfile::kSampleInterval;
    profile.mode = car_path::PathProfile::kDrive;
    const std::string name = "profile" + std::to_string(i);
    const char* file = getText(s, name.c_str());
    if (!file) continue;
    std::string bytes;
    std::error_code ec;
    std::filesystem::path at = folder / file;
    // The file beside the setup wins. The data folder is tried only when one was given and the
    // first path does not exist.
    if (!data.empty() && !std::filesystem::exists(at, ec)) at = data / file;
    if (!run.read(at.string(), &bytes)) return fail(error, run.error());
    std::size_t position = 0;
    datacompile::ImageRelocator relocator;
    // The image is relocated in place, so loaded points into bytes and is gone at the end of this
    // pass. That is why its fields and entries are copied into the profile below.
    auto* loaded = relocator.relocateStream<car_path::PathProfile>(reinterpret_cast<std::byte*>(bytes.data()),
                                                                   &position, bytes.size());
    // A null result stands for a sound profile. Bytes that cannot be relocated get a message of
    // their own, so one test covers both cases.
    const char* problem = loaded ? car_path::entriesProblem(loaded->entries) : "it is no profile image";
    if (problem) return fail(error, "Controller: " + name + " " + file + ": " + problem);
    profile.sampleInterval = loaded->sampleInterval;
    profile.mode = loaded->mode;
    for (const car_path::ProfileEntryEx& e : loaded->entries)
      if (!profile.entries.pushBack(e)) return fail(error, "no memory for the profile " + std::string(file));
  }
  return true;
}

// The stream form of the image of root and what it reaches, appended; the
// offset of the root's word.
template <typename T>
bool appendStream(const T* root, std::vector<std::uint8_t>* bytes) {
  datacompile::ImageWriter writer;
  writer.add(root);
  datacompile::ImageBuffer image;
  // The image is laid out at the offset it will have in bytes, in a buffer of its own, and only
  // the part from that offset on is appended. Successive calls therefore build one continuous
  // stream, and a failure leaves bytes as it was.
  std::size_t position = bytes->size();
  if (!writer.writeStream(image, position, root)) return false;
  auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
  bytes->insert(bytes->end(), data + position, data + image.size());
  return true;
}

// The mesh's objects; the antenna chain hangs from "antenna_0" in order.
void meshText(const std::string& mesh, const std::string& file, const std::vector<meshc::ObjObject>& objects,
              std::string* text, int* antennaLinks) {
  std::set<std::string> names;
  for (const meshc::ObjObject& o : objects) names.insert(o.name);
  *text += "mesh " + mesh + " " + file + "\n";
  // Counts on to the first gap, whatever the order of the objects in the file. With antenna_0,
  // antenna_1 and antenna_3 there are 2 links, and antenna_3 stays outside the chain.
  int links = 0;
  while (names.count(kAntennaPrefix + std::to_string(links))) ++links;
  // Starts at 1 because antenna_0 is the root of the chain. Two links give the single line "parent
  // antenna_1 antenna_0".
  for (int k = 1; k < links; ++k)
    *text += "parent " + std::string(kAntennaPrefix) + std::to_string(k) + " " + kAntennaPrefix +
             std::to_string(k - 1) + "\n";
  *antennaLinks = links;
}

bool hasObject(const std::vector<meshc::ObjObject>& objects, const std::string& name) {
  for (const meshc::ObjObject& o : objects)
    if (o.name == name) return true;
  return false;
}

bool readWheels(const SETUP_SECTION* s, Records& r, std::vector<std::uint8_t>* records, std::string* error) {
  int count = getInt(s, "count", 0);
  // Checked before anything is indexed, as wheelNames and the wheel tables have room for
  // kMaxWheels entries.
  if (count < 1 || count > kMaxWheels)
    return fail(error, "Wheels: count " + std::to_string(count) + " is not 1 to 4");
  // One record of fixed size per wheel, back to back. buildCar gets the wheel count back by
  // dividing the total size by the record size.
  records->assign(static_cast<std::size_t>(count) * game::kCompiledWheelSize, 0);
  for (int i = 0; i < count; ++i) {
    game::CompiledWheel w;
    pp::VehicleWheelParams& p = w.params;
    p.radius = getFloat(s, "radius", 0.35f, i);
    p.mass = getFloat(s, "mass", 10.0f, i);
    p.width = getFloat(s, "width", 0.2f, i);
    p.friction = getFloat(s, "friction", 1.5f, i);
    p.viscosityFriction = getFloat(s, "viscosity", 0.25f, i);
    p.maxFriction = getFloat(s, "maxFriction", 20.0f, i);
    p.slipAngle = getFloat(s, "slipAngle", 0.0f, i) * kDegrees;
    p.forceFeedbackMultiplier = getFloat(s, "forceFeedback", 0.1f, i);
    p.maxContactBodyAcceleration = getFloat(s, "contactBodyAcceleration", 19.6f, i);
    // Wheels pair up by default: 0 and 1 are on axle 0, 2 and 3 on axle 1.
    p.axle = static_cast<std::int8_t>(getInt(s, "axle", i / 2, i));
    w.suspensionLength = getFloat(s, "suspensionLength", 0.5f, i);
    float at[3] = {0, 0, 0};
    // The hard point and the node have no sensible default, so unlike the tuning values they must
    // be given for each wheel.
    if (!getVector(s, "hardPoint", at, i)) return fail(error, "Wheels: hardPoint[" + std::to_string(i) + "] is missing");
    w.hardPoint = {at[0], at[1], at[2], 0};
    game::writeCompiledWheel(w, records->data() + static_cast<std::size_t>(i) * game::kCompiledWheelSize);
    const char* node = getText(s, "node", i);
    if (!node) return fail(error, "Wheels: node[" + std::to_string(i) + "] is missing");
    r.wheelNames[i] = node;
  }
  return true;
}

// The kit car of the chassis hull, set up from the kit's and the car's
// names over the wheel records, stored as physdata's blob of one system.
bool buildPhysics(const std::string& carName, const SETUP_SECTION* chassisSection, const SETUP_SECTION* kitSection,
                  const SETUP_SECTION* carSection, const physdata::ObjObjects& points,
                  const std::vector<std::uint8_t>& wheelRecords, std::vector<std::uint8_t>* blob, std::string* error) {
  const char* name = carName.c_str();
  const char* object = getText(chassisSection, "object");
  if (!*name) return fail(error, "Chassis: name is missing");
  // The hull is made from an object of the near mesh, whose points are the ones passed in.
  if (!object || !points.count(object))
    return fail(error, std::string("Chassis: object \"") + (object ? object : "") + "\" is no object of the near mesh");
  physdata::ObjContext objs;
  objs.objects = points;
  float centre[3] = {0, 0, 0};
  getVector(chassisSection, "centreOfMass", centre);
  float mass = getFloat(chassisSection, "mass", 1000.0f);
  // The chassis is described in physdata's text form so that its parser builds the shape and body.
  // std::to_string writes six decimals, so a centre of 0.1 goes in as 0.100000.
  std::string text = "shape chassis hull obj=" + std::string(object) + "\nsystem car\nbody " + name +
                     " chassis mass=" + std::to_string(mass) + " centre=" + std::to_string(centre[0]) + "," +
                     std::to_string(centre[1]) + "," + std::to_string(centre[2]) + "\n";
  physdata::PhysicsSource source;
  std::string why;
  if (!physdata::parsePhysics(text, objs, &source, &why)) return fail(error, "Chassis: " + why);
  // The exact mass, whatever the text's rounding.
  source.systems[0].bodies[0].mass = mass;
  // The blob is written twice. This first one holds only the body and is read back, because
  // setUpKitVehicle needs a real rigid body to work on. The second, at the end, adds the vehicle
  // action made from it.
  std::vector<std::uint8_t> bodyOnly = physdata::writeBlob(source);
  cstl::RefPtr<pp::PhysicsData> data = pp::readPhysicsData(bodyOnly.data(), bodyOnly.size());
  if (!data || data->systems().empty() || data->systems()[0]->rigidBodies().empty())
    return fail(error, "Chassis: the body cannot be built");
  pp::RigidBody* chassis = data->systems()[0]->rigidBodies()[0].get();
  gsf2::GSF_FILE file;
  // The kit's section goes in ahead of the car's, and the car's second argument depends on whether
  // a kit section is there. Either section may be absent.
  if (kitSection) file.AddSection(const_cast<SETUP_SECTION*>(kitSection), false, false);
  if (carSection) file.AddSection(const_cast<SETUP_SECTION*>(carSection), kitSection != nullptr, false);
  cstl::RefPtr<pp::VehicleInstance> kit =
      game::setUpKitVehicle(file, chassis, wheelRecords.data(), wheelRecords.size());
  if (!kit) return fail(error, "Kit: the kit car cannot be set up");
  source.systems[0].actions.push_back({pp::kVehicleActionKind, pp::writeVehicleAction(*kit, 0, pp::kNoPhantom)});
  *blob = physdata::writeBlob(source);
  return true;
}

bool buildSection(Records& r, const std::vector<std::uint8_t>& physics, BuiltCar* out, std::string* error) {
  std::vector<std::uint8_t>& bytes = out->section;
  // The section starts with the mesh set and then the game data, and the read-back below has to
  // follow the same order.
  if (!appendStream(&r.meshes, &bytes) || !appendStream(&r.game, &bytes))
    return fail(error, "the car's records cannot be written as images");
  // The mesh slots, found in a relocated copy of the images written.
  std::vector<std::uint8_t> copy = bytes;
  std::size_t position = 0;
  datacompile::ImageRelocator relocator;
  auto* loaded = relocator.relocateStream<game::VehicleLodMeshes>(reinterpret_cast<std::byte*>(copy.data()), &position,
                                                                  copy.size());
  if (!loaded) return fail(error, "the car's mesh set does not read back");
  // The copy has the layout of the section, so a slot's distance from the start of the copy is its
  // offset in the section too. The bytes added later go behind these images and do not move them.
  for (int i = 0; i < 2; ++i)
    out->meshSlotAt[i] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uint8_t*>(&loaded->lod[i]->mesh) - copy.data());
  auto* game = relocator.relocateStream<game::VehicleGameData>(reinterpret_cast<std::byte*>(copy.data()), &position,
                                                               copy.size());
  if (!game) return fail(error, "the car's game data does not read back");
  for (std::size_t i = 0; i < out->textures.size(); ++i)
    out->textures[i].slotAt =
        static_cast<std::uint32_t>(reinterpret_cast<std::uint8_t*>(&game->textures[i]->texture) - copy.data());
  auto count = static_cast<std::uint32_t>(physics.size());
  // The size of the physics blob as four bytes, lowest first: 300 is written as 2C 01 00 00.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
  // Pads with zeros to the next multiple of 16 from the start of the section, so that the blob
  // begins on one: 100 becomes 112, and 112 stays.
  bytes.resize((bytes.size() + 15) / 16 * 16, 0);
  bytes.insert(bytes.end(), physics.begin(), physics.end());
  // Type 0 writes the input data and type 1 the computer driver's. Any other type writes the bare
  // record, which carries little more than the type itself.
  bool controller = r.controller.type == 0   ? appendStream(&r.input, &bytes)
                    : r.controller.type == 1 ? appendStream(&r.ai, &bytes)
                                             : appendStream(&r.controller, &bytes);
  if (!controller || !appendStream(&r.camera, &bytes))
    return fail(error, "the car's controller or camera data cannot be written as an image");
  return true;
}

}  // namespace

namespace {

bool readSetup(const std::filesystem::path& file, tools::RunFiles& run, gsf2::GSF_DOCUMENT* doc, std::string* error) {
  std::string text;
  if (!run.read(file.string(), &text)) return fail(error, run.error());
  Messages messages;
  gsf2::_GSF_TEXT_READER* reader =
      gsf2::_GSF_TEXT_READER::OpenOnMemory(file.string().c_str(), text.data(), text.size(), nullptr, &messages);
  if (!reader) return fail(error, file.string() + ": cannot be read");
  // Both tests are needed, as a read can report success and still have counted errors. The count
  // is taken before Close, after which the reader is no longer used.
  bool read = doc->Read(gsf2::GSF_READ_SETUP, 1, reader) && reader->GetErrorCount() == 0;
  reader->Close();
  if (!read) return fail(error, messages.text().empty() ? file.string() + ": not a setup file" : messages.text());
  return true;
}

}  // namespace

bool buildCar(const std::filesystem::path& setupFile, tools::RunFiles& run, BuiltCar* out, std::string* error,
              const CarOptions& options) {
  gsf2::GSF_DOCUMENT doc(nullptr, setupFile.string().c_str());
  if (!readSetup(setupFile, run, &doc, error)) return false;
  // Declared at this level because controller may point into it and is used further down, after
  // the block that reads it.
  gsf2::GSF_DOCUMENT controllerDoc(nullptr, options.controller.string().c_str());
  const SETUP_SECTION* controller = doc.GetSetupSection(0, "Controller");
  std::filesystem::path controllerFolder = setupFile.parent_path();
  // A separate controller file replaces the car's own Controller section entirely, and its
  // profiles are then looked for beside that file.
  if (!options.controller.empty()) {
    if (!readSetup(options.controller, run, &controllerDoc, error)) return false;
    controller = controllerDoc.GetSetupSection(0, "Controller");
    if (!controller) return fail(error, options.controller.string() + ": needs a Controller section");
    controllerFolder = options.controller.parent_path();
  }

  const SETUP_SECTION* car = doc.GetSetupSection(0, "Car");
  const SETUP_SECTION* kit = doc.GetSetupSection(0, "Kit");
  const SETUP_SECTION* wheels = doc.GetSetupSection(0, "Wheels");
  const SETUP_SECTION* chassis = doc.GetSetupSection(0, "Chassis");
  const SETUP_SECTION* meshes = doc.GetSetupSection(0, "Meshes");
  // Only these three are required. Car, Kit, Camera and Controller may be missing, and their
  // readers then work with defaults.
  if (!wheels || !chassis || !meshes) return fail(error, setupFile.string() + ": needs Wheels, Chassis and Meshes");

  // The records hold pointers to one another, so they stay at one address from here until
  // buildSection has written them.
  auto records = std::make_unique<Records>();
  Records& r = *records;
  readGameData(car, r, &out->warnings);
  readController(controller, r);
  if (r.controller.type == game::ports::kAiController &&
      !readAiController(controller, controllerFolder, options.data, run, r, error))
    return false;
  readCamera(doc.GetSetupSection(0, "Camera"), r.camera);
  std::vector<std::uint8_t> wheelRecords;
  if (!readWheels(wheels, r, &wheelRecords, error)) return false;
  int wheelCount = static_cast<int>(wheelRecords.size() / game::kCompiledWheelSize);

  const char* chassisName = getText(chassis, "name");
  // The name given in the options comes before the chassis name. If neither is there the name is
  // empty, which buildPhysics rejects.
  out->name = !options.name.empty() ? options.name : chassisName ? chassisName : "";
  std::filesystem::path folder = setupFile.parent_path();
  // The two meshes are described in levelc's text form. For a car "a" it starts "level a", then
  // "mesh a_near" with its file and any antenna parents, then the same for "a_far".
  std::string level = "level " + out->name + "\n";
  const char* files[2] = {getText(meshes, "near"), getText(meshes, "far")};
  int antennaLinks[2] = {};
  physdata::ObjObjects nearPoints;
  for (int i = 0; i < 2; ++i) {
    const char* which = i == 0 ? "near" : "far";
    if (!files[i]) return fail(error, std::string("Meshes: ") + which + " is missing");
    std::vector<meshc::ObjObject> objects;
    std::string why;
    std::string path = (folder / files[i]).string();
    if (!meshc::loadObjObjects(path, &objects, &why)) return fail(error, why);
    // Both meshes must contain every wheel node, since both mesh records refer to the wheels by
    // the same names.
    for (int w = 0; w < wheelCount; ++w)
      if (!hasObject(objects, r.wheelNames[w]))
        return fail(error, "Wheels: node[" + std::to_string(w) + "] \"" + r.wheelNames[w] + "\" is no object of " +
                               files[i]);
    meshText(out->name + "_" + which, files[i], objects, &level, &antennaLinks[i]);
    if (i == 0 && !physdata::loadObjPoints(path, &nearPoints, &why)) return fail(error, why);
  }
  levelc::LevelSource source;
  std::string why;
  if (!levelc::parseLevel(level, &source, &why)) return fail(error, why);
  out->meshes = levelc::buildLevel(source, folder, run, &why);
  // One mesh each for near and far, in that order. writeCar relies on it when it numbers them 1
  // and 2.
  if (out->meshes.size() != 2) return fail(error, why);

  // The list of axles has no count of its own and ends at the first index without a text. No axles
  // at all is allowed.
  for (int i = 0;; ++i) {
    const char* axle = getText(meshes, "axles", i);
    if (!axle) break;
    r.axleNames.push_back(axle);
  }
  for (int i = 0; i < 2; ++i) {
    game::VehicleMesh& m = r.lod[i];
    m.wheelsPerAxle = getInt(meshes, "wheelsPerAxle", 2);
    m.wheelCount = static_cast<std::uint32_t>(wheelCount);
    for (int w = 0; w < wheelCount; ++w) r.wheels[i][w] = {r.wheelNames[w].c_str(), nullptr};
    m.wheels = r.wheels[i];
    // axleNames is complete by now, so the pointers to its strings hold. The address of the row
    // itself is taken only after its last push_back, for the same reason.
    for (const std::string& a : r.axleNames) r.axles[i].push_back({a.c_str(), nullptr});
    m.axleCount = static_cast<std::uint32_t>(r.axles[i].size());
    m.axles = r.axles[i].empty() ? nullptr : r.axles[i].data();
    m.flags = (r.axles[i].empty() ? game::VehicleMesh::kNoAxles : 0u) |
              (antennaLinks[i] == 0 ? game::VehicleMesh::kNoAntenna : 0u);
    // Static so that the text outlives this loop, as buildSection still reads it through
    // m.antennaRoot.
    static const std::string kAntennaRoot = std::string(kAntennaPrefix) + "0";
    if (antennaLinks[i] > 0) m.antennaRoot = {kAntennaRoot.c_str(), nullptr};
    r.meshes.lod[i] = &m;
  }
  if (!buildTextures(meshes, folder, out->name, run, out, error)) return false;
  // Each texture built gets a record to point at, which must happen before buildSection because
  // that follows these pointers to find the slots. Unused entries stay null.
  for (std::size_t i = 0; i < out->textures.size(); ++i) r.game.textures[i] = &r.textures[i];
  if (!buildPhysics(out->name, chassis, kit, car, nearPoints, wheelRecords, &out->physics, error)) return false;
  return buildSection(r, out->physics, out, error);
}

bool writeCar(const BuiltCar& car, const std::filesystem::path& out, tools::RunFiles& run, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::string manifest = "# Made by carc from the car's setup file; sbfpack packs it.\n";
  manifest += "texts \"" + car.name + "\" \"" + car.name + "\"\n";
  // The order of the section lines is the numbering that deps, ref and root use below: the meshes
  // are 1 and 2, the textures follow and the car itself comes last.
  for (const auto& mesh : car.meshes) {
    datacompile::ImageBuffer image;
    if (!mesh->write(image)) return fail(error, "the mesh \"" + mesh->name() + "\" cannot be written as an image");
    std::string file = mesh->name() + ".section";
    if (!run.add((out / file).string(), image.data(), image.size())) return fail(error, run.error());
    manifest += "section Mesh version=" + std::to_string(game::MeshImport::kVersion) + " from=" + file + "\n";
  }
  std::filesystem::create_directories(out / "pixels", ec);
  // A reference is the offset of a slot in the car's section and the number of the section it
  // refers to. A near mesh slot at offset 24 gives "ref=24:1".
  std::string deps = "1,2", refs = " ref=" + std::to_string(car.meshSlotAt[0]) + ":1 ref=" +
                                   std::to_string(car.meshSlotAt[1]) + ":2";
  std::size_t section = 2;
  for (const BuiltCar::Texture& t : car.textures) {
    std::string file = "texture_" + t.stem + ".section";
    if (!run.add((out / file).string(), t.section) || !run.add((out / "pixels" / t.stem).string(), t.pixels))
      return fail(error, run.error());
    manifest += "section TexItem version=" + std::to_string(tools::texconv::kTexItemKind) + " from=" + file + "\n";
    // The number is raised before it is used, so the first texture becomes 3 and deps reads
    // "1,2,3". The reference below uses the same number and must come after.
    deps += "," + std::to_string(++section);
    refs += " ref=" + std::to_string(t.slotAt) + ":" + std::to_string(section);
  }
  std::string file = car.name + ".vehicle.section";
  if (!run.add((out / file).string(), car.section)) return fail(error, run.error());
  manifest += "section " + std::string(game::VehicleImporter::kTypeName) +
              " version=" + std::to_string(game::VehicleImporter::kVersion) + " deps=" + deps + " from=" + file + refs +
              "\n";
  // The car's section follows the last texture, so with one texture it is 4 and the line reads
  // "root 1,2,4". The textures are reached only through the car's deps.
  manifest += "root 1,2," + std::to_string(section + 1) + "\n";
  // The manifest is added last and the commit follows it, so a failure on any earlier file returns
  // before anything is committed.
  if (!run.add((out / (car.name + ".txt")).string(), manifest) || !run.commit()) return fail(error, run.error());
  return true;
}

}  // namespace carc
