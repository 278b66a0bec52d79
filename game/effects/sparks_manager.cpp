/*
 * Turns sliding collisions into short-lived mesh instances kept in a doubly linked list. The
 * import supplies the settings, without which neither spawning nor updating does anything. A
 * collision computes one shared shape and tilt, then scatters the sparks at random and appends
 * them; update moves, rescales and ages them, and render queues their draw items. The mesh and the
 * settings are borrowed from loaded data, so release destroys the sparks before that data goes.
 */
#include "game/effects/sparks_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "game/effects/draw_items.h"
#include "game/effects/section_root.h"
#include "game/environment/scene_instance.h"
#include "game/level/mesh_import.h"
#include "gfx/material/material.h"
#include "math/random/random.h"
#include "math/types/matrix44.h"
#include "scene/import_context.h"

DATACOMPILE_REGISTER(game::sparks::SparksSettings);

namespace game {

namespace {

constexpr char kLogChannel[] = "game";
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kLeastTilt = 0.03f;

using math::Matrix44;
using math::Vector4;

float dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector4 scaled(const Vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }
Vector4 minus(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vector4 plus(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
Vector4 cross(const Vector4& a, const Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
Vector4 normalised(const Vector4& v) {
  Vector4 out;
  math::normalize3(out, {v.x, v.y, v.z, 0.0f});
  return out;
}

// Builds a matrix from three axis rows without translation, which belongs in the fourth row.
Matrix44 rows(const Vector4& a, const Vector4& b, const Vector4& c) {
  return {{{a.x, a.y, a.z, 0}, {b.x, b.y, b.z, 0}, {c.x, c.y, c.z, 0}, {0, 0, 0, 1}}};
}

Matrix44 rotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return rows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0});
}

Matrix44 product(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  Matrix44::multiply(out, a, b);
  return out;
}

float random(float low, float high) { return math::Random::nextFloat(math::Random::global(), low, high); }

// How many sparks a sliding speed makes.
std::uint32_t sparkCount(const sparks::SparksSettings& s, float speed) {
  // Between the two speeds the count rises linearly from 1 to the maximum and is rounded down.
  // With speeds 2 to 10 and at most 5 sparks, speed 6 gives 4 * 4 / 8 + 1 = 3. An empty speed
  // range gives the maximum at once, which also avoids dividing by zero.
  const float low = s.MinCollisionSpeed, high = s.MaxCollisionSpeed;
  if (high > speed && high > low && s.MaxSparksOnCollision > 0) {
    if (speed <= low) return 1;
    return static_cast<std::uint32_t>((speed - low) * (static_cast<float>(s.MaxSparksOnCollision) - 1.0f) /
                                          (high - low) +
                                      1.0f);
  }
  return s.MaxSparksOnCollision;
}

float sparkLength(const sparks::SparksSettings& s, float speed) {
  const float low = s.MinCollisionSpeed, high = s.MaxCollisionSpeed;
  // The empty range is tested first, so the division below has a positive divisor. With speeds 2
  // to 10 and scales 0.5 to 2, speed 6 gives 0.5 + 1.5 * 4 / 8 = 1.25.
  if (high <= low || speed >= high) return s.MaxScale;
  if (speed <= low) return s.MinScale;
  return s.MinScale + (s.MaxScale - s.MinScale) * (speed - low) / (high - low);
}

LevelMesh* findSparkMesh() {
  return MeshImport::exists() ? MeshImport::get()->findMesh(SparksManager::kMeshName) : nullptr;
}

}  // namespace

SparksManager::~SparksManager() { destroyAll(); }

bool SparksManager::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                 fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  // A refused version returns before any member is touched, so settings from an earlier section
  // stay in use.
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a \"%s\" section of version %u is refused (not %u)", kTypeName,
                  version, kVersion);
    return false;
  }
  // Forgetting the mesh makes the next collision look it up again.
  sparkMesh_ = nullptr;
  auto* loaded = sbf2::loadDatacompileData<sparks::SparksSettings>(loader, data, reader, reference);
  if (!loaded) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a \"%s\" section whose image is refused", kTypeName);
    return false;
  }
  settings_ = loaded;
  return true;
}

void SparksManager::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                              std::uint32_t reference) {
  destroyAll();
  // The check reads the section's bytes, so it has to come before the release. Settings that came
  // from another section are kept.
  if (settings_ && effects::isSectionRoot(data, reader, settings_)) settings_ = nullptr;
  sbf2::releaseRecordSection(loader, data, reader, reference);
  sparkMesh_ = nullptr;
}

void SparksManager::OnLevelUnload(sbf2::SBF_LOADER_FAST*) {
  destroyAll();
  sparkMesh_ = nullptr;
}

void SparksManager::spawnOnCollision(const Vector4& point, const Vector4& normal, const Vector4& velocity) {
  if (!settings_) return;
  const sparks::SparksSettings& s = *settings_;
  const Vector4 n = normalised(normal);
  // Taking out the part along the normal leaves the slide over the surface: velocity (3, -4, 0) on
  // normal (0, 1, 0) gives (3, 0, 0) and speed 3. A straight hit leaves nothing and makes no
  // sparks.
  const Vector4 slide = minus(velocity, scaled(n, dot(velocity, n)));
  const float speed = std::sqrt(dot(slide, slide));
  if (s.MinCollisionSpeed > speed) return;
  // Sliding at no speed has no direction to throw sparks along.
  if (!(speed > 0.0f)) return;
  const Vector4 d = scaled(slide, 1.0f / speed);
  const Vector4 heading = normalised(velocity);
  // Movement along the surface or away from it is no impact. The sign alone matters, so the normal
  // need not have unit length here.
  if (dot(heading, normal) >= 0.0f) return;
  if (!sparkMesh_) sparkMesh_ = findSparkMesh();
  if (!sparkMesh_) return;

  const std::uint32_t count = sparkCount(s, speed);
  const float length = sparkLength(s, speed);
  const Matrix44 scale = rows({length, 0, 0, 0}, {0, s.MinScale, 0, 0}, {0, 0, s.MinScale, 0});
  const float limit = std::clamp(s.ReflectAngle * kDegreesToRadians, 0.0f, kQuarterTurn);
  // The unit normal keeps the cosine inside arccos's domain.
  const float a = std::acos(std::clamp(dot(heading, n), -1.0f, 1.0f)) - kQuarterTurn;
  // The heading points into the surface, so a is the angle of impact above the plane. Heading
  // (0.6, -0.8, 0) on normal (0, 1, 0) gives about 0.93 radians, which a ReflectAngle of 30
  // degrees cuts to 0.52. Very flat hits are raised to kLeastTilt.
  const float tilt = a < kLeastTilt ? kLeastTilt : std::min(a, limit);
  const Vector4 r = cross(d, normal);
  const Matrix44 frame = rows(d, normal, r);
  // With the negated angle the first row becomes (cos tilt, sin tilt, 0), which lifts the spark's
  // long x axis towards y; frame then lays y on the normal.
  const float c = std::cos(-tilt), sn = std::sin(-tilt);
  const Matrix44 turnUp = rows({c, -sn, 0, 0}, {sn, c, 0, 0}, {0, 0, 1, 0});
  const Matrix44 scaleTilt = product(scale, turnUp);
  const float spread = std::clamp(s.Spread * kDegreesToRadians, 0.0f, kQuarterTurn);

  for (std::uint32_t k = 0; k < count; ++k) {
    const float offset = random(0.0f, s.PositionSpread);
    const float yaw = random(0.0f, kFullTurn);
    // Both d and r lie in the surface, so the start points scatter around the hit without leaving
    // its plane.
    const Vector4 direction = minus(scaled(d, std::cos(yaw)), scaled(r, std::sin(yaw)));
    const Vector4 position = plus(point, scaled(direction, offset));
    const float turn = random(-spread, spread);
    Matrix44 m = product(product(scaleTilt, rotationY(turn)), frame);
    // The position is written after the product, so neither the scale nor the rotations affect it.
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    m.m[3][3] = 1.0f;

    gfx::SceneInstance* instance = gfx::SceneInstance::create(sparkMesh_, mem::getSystemDefaultPool(), nullptr);
    // A spark that cannot be created is skipped, and the rest of the burst still appears.
    if (!instance) continue;
    bool first = true;
    effects::forEachDrawItem(*instance, [&](gfx::SceneInstance::ItemEntry& entry) {
      // forEachDrawItem cannot be stopped early, so the flag limits the blend change to the first
      // item.
      if (!first) return;
      first = false;
      if (entry.item && entry.item->material)
        entry.item->material->setPassState(0, gfx::Material::kBlendWord, kAdditiveBlend);
    });
    if (instance->root) {
      instance->root->setLocalMatrix(m);
      // render only queues items, so the world matrix has to be current before the first update.
      instance->root->updateWorldMatrix();
    }
    append(instance);
  }
}

void SparksManager::update(float step) {
  if (!first_ || !settings_) return;
  const sparks::SparksSettings& s = *settings_;
  // Scale along x, then the move back along x, in the spark's own space.
  const Matrix44 move = rows({s.ScaleVelocity, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0});
  Matrix44 change = move;
  change.m[3][0] = -s.SparkVelocity * step;
  // Life starts at 1 and TimeLeft is the rate at which it runs out, so a larger value means a
  // shorter life. A step of 0.1 with TimeLeft 2 uses 0.2, about five updates in all.
  const float used = step * s.TimeLeft;
  for (Spark* spark = first_; spark;) {
    // remove frees the spark, so its successor is read beforehand.
    Spark* next = spark->next;
    spark->lifeLeft -= used;
    if (spark->lifeLeft > 0.0f) {
      if (gfx::SceneNode* root = spark->instance->root) {
        root->setLocalMatrix(product(change, root->local));
        root->updateWorldMatrix();
      }
    } else {
      remove(spark);
    }
    spark = next;
  }
}

void SparksManager::render(const gfx::Camera&, gfx::RenderBuckets& buckets) {
  // The mesh is looked up afresh and not taken from sparkMesh_, so nothing is queued once the
  // importer no longer has it.
  if (!first_ || !findSparkMesh()) return;
  for (Spark* spark = first_; spark; spark = spark->next) effects::addDrawItems(*spark->instance, buckets, kLayer);
}

void SparksManager::destroyAll() {
  while (first_) remove(first_);
}

// Takes over the instance: if no list node can be allocated, it is destroyed here and the caller
// has nothing to clean up.
void SparksManager::append(gfx::SceneInstance* instance) {
  auto* spark = new (MEM_NEW_IN(mem::getSystemDefaultPool())) Spark{nullptr, last_, instance, 1.0f};
  if (!spark) {
    gfx::SceneInstance::destroy(instance, mem::getSystemDefaultPool(), nullptr);
    return;
  }
  (last_ ? last_->next : first_) = spark;
  last_ = spark;
  ++count_;
}

// A spark without a neighbour on one side moves first_ or last_ instead, so removing the only one
// leaves both null. Unlinking comes first because it reads the spark that is freed at the end.
void SparksManager::remove(Spark* spark) {
  (spark->prev ? spark->prev->next : first_) = spark->next;
  (spark->next ? spark->next->prev : last_) = spark->prev;
  --count_;
  gfx::SceneInstance::destroy(spark->instance, mem::getSystemDefaultPool(), nullptr);
  mem::deleteFromPool(spark, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

}  // namespace game
