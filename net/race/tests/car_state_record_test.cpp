// The 36-byte car state record: bytes, rotation, position, packed vectors,
// life, steering and flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "datacompile/tests/type_expectations.h"
#include "math/types/quaternion.h"
#include "net/race/car_state_record.h"
#include "net/race/vehicle_net_controller_data.h"

namespace {

using rk7net::CarStateRecord;
using rk7net::PackedVector;

// The error allowed for a written rotation lane.
constexpr float kStep = 1.0f / 511.0f;

// The translation lies in the fourth row, m[3], which is where the position checks read it.
math::Matrix44 translation(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

// Lanes count x, y, z, w from 0, the same numbering as the top two bits of a packed rotation.
float lane(const math::Vector4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }

TEST(CarStateRecordTest, FieldsLieAtTheirOffsetsLittleEndian) {
  CarStateRecord r;
  r.rotation = 0x44332211u;
  r.position[0] = 0x0201;
  r.position[1] = -2;
  r.position[2] = 0x0605;
  r.linearVelocity = {0x0807, 0x0A09};
  r.angularVelocity = {0x0C0B, 0x0E0D};
  r.life = 0x0F;
  r.flags = 0x3F;
  r.steering = -127;
  r.playerId = 0xDDCCBBAAu;
  r.respawnCounter = 254;
  r.time = 0x04030201u;
  std::uint8_t bytes[rk7net::kCarStateRecordSize];
  // The filler shows up any byte that write() leaves alone: the gaps at 21 to 23 and 29 to 31 must
  // go out as zero, not keep 0xEE.
  std::memset(bytes, 0xEE, sizeof bytes);
  r.write(bytes);
  const std::uint8_t expected[rk7net::kCarStateRecordSize] = {
      0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0xFE, 0xFF, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
      0x0F, 0x3F, 0x81, 0,    0,    0,    0xAA, 0xBB, 0xCC, 0xDD, 254,  0,    0,    0,    0x01, 0x02, 0x03, 0x04};
  for (std::uint32_t i = 0; i < rk7net::kCarStateRecordSize; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;

  // Reading the same bytes back covers the signs too: -2 and -127 must not return as large
  // positive numbers.
  CarStateRecord back = CarStateRecord::read(bytes);
  EXPECT_EQ(back.rotation, r.rotation);
  EXPECT_EQ(back.position[1], -2);
  EXPECT_EQ(back.angularVelocity.direction, 0x0E0D);
  EXPECT_EQ(back.steering, -127);
  EXPECT_EQ(back.playerId, r.playerId);
  EXPECT_EQ(back.respawnCounter, 254);
  EXPECT_EQ(back.time, r.time);
}

TEST(CarStateRecordTest, ACarAtTheOriginWithoutRotationGivesTheIdentityRecord) {
  CarStateRecord r;
  r.setTransform(translation(0, 0, 0));
  // Without rotation w is 1 and the largest lane, so its index 3 goes in the top two bits and the
  // other three lanes are zero.
  EXPECT_EQ(r.rotation >> 30, 3u) << "w is left out";
  EXPECT_EQ(r.rotation & 0x3FFFFFFFu, 0u);
  EXPECT_TRUE(rk7net::isIdentityTransform(r.transform()));
  EXPECT_EQ(CarStateRecord::initial().rotation, r.rotation);
  // The two checks put the tolerance of the identity test between 0.0009 and 0.002 units of
  // translation.
  EXPECT_FALSE(rk7net::isIdentityTransform(translation(0, 0.002f, 0)));
  EXPECT_TRUE(rk7net::isIdentityTransform(translation(0, 0.0009f, 0)));
}

// Random unit quaternions: the three written lanes within one step, the rebuilt one unit.
TEST(CarStateRecordTest, RandomRotationsRoundTripWithinOneStep) {
  // The fixed seed gives the same rotations on each run of one standard library, so a failing n
  // can be repeated.
  std::mt19937 random(7);
  std::normal_distribution<float> normal;
  for (int n = 0; n < 2000; ++n) {
    math::Vector4 q{normal(random), normal(random), normal(random), normal(random)};
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x / length, q.y / length, q.z / length, q.w / length};
    math::Matrix44 m;
    // Quaternion takes w first, while Vector4 keeps it last.
    math::Quaternion::toMatrix44(m, math::Quaternion{q.w, q.x, q.y, q.z});
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0;
    m.m[3][3] = 1;
    CarStateRecord r;
    r.setTransform(m);
    math::Vector4 back = rk7net::unpackRotation(r.rotation);
    float backLength = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z + back.w * back.w);
    EXPECT_NEAR(backLength, 1.0f, 1e-5f) << n;
    int missing = static_cast<int>(r.rotation >> 30);
    float dot = q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w;
    // q and -q are the same rotation, and the record may give back either one. The sign of the dot
    // product brings both to the same side before the lanes are compared.
    float sign = dot < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i) {
      // The missing lane is not written but rebuilt from the other three, so it gathers their
      // errors and is not held to one step; the length check above covers it.
      if (i == missing) continue;
      EXPECT_NEAR(lane(back, i) * sign, lane(q, i), kStep + 1e-5f) << n << " lane " << i;
    }
  }
}

TEST(CarStateRecordTest, PositionsAreClampedToTheirRange) {
  struct Case {
    float in;
    std::int16_t stored;
    float out;
  } cases[] = {{0, 0, 0}, {3000, 32767, 2500}, {-3000, -32767, -2500}, {2500, 32767, 2500}, {1, 13, 0.99185f}};
  for (const Case& c : cases) {
    CarStateRecord r;
    // The negated value in y checks that rounding is symmetric: -1 must give -13, not -14.
    r.setTransform(translation(c.in, -c.in, 0));
    EXPECT_EQ(r.position[0], c.stored) << c.in;
    EXPECT_EQ(r.position[1], -c.stored) << c.in;
    EXPECT_NEAR(r.transform().m[3][0], c.out, 1e-3f) << c.in;
    EXPECT_NEAR(r.transform().m[3][1], -c.out, 1e-3f) << c.in;
  }
}

TEST(CarStateRecordTest, VectorsPackByLengthAndDirection) {
  // The length is a fraction of the maximum in 65535 steps, cut down: 50 of 100 gives 32767 and 10
  // of 100 gives 6553. In the direction, the low byte is x times 127, bits 8 to 14 are y times 63
  // in two's complement, so that -63 reads 0x41, and bit 15 is set for a negative z. The size of z
  // is not stored; a direction of 0 therefore means straight along z.
  struct Case {
    const char* name;
    math::Vector4 v;
    float maximum;
    std::uint16_t length, direction;
  } cases[] = {
      {"too short", {0.000005f, 0, 0, 0}, 100, 0, 0},
      {"along x", {50, 0, 0, 0}, 100, 32767, 127},
      {"along -x", {-50, 0, 0, 0}, 100, 32767, 0x81},
      {"along y", {0, 20, 0, 0}, 40, 32767, 63 << 8},
      {"along -y", {0, -20, 0, 0}, 40, 32767, 0x41 << 8},
      {"along -z sets the sign bit", {0, 0, -10, 0}, 100, 6553, 0x8000},
      {"along z", {0, 0, 10, 0}, 100, 6553, 0},
      {"333.4 x 0.3 at the maximum", {0, 0, 333.4f * 0.3f, 0}, 100, 65535, 0},
      {"longer than the maximum", {0, 0, 1000, 0}, 40, 65535, 0},
  };
  for (const Case& c : cases) {
    PackedVector p = rk7net::packVector(c.v, c.maximum);
    EXPECT_EQ(p.length, c.length) << c.name;
    EXPECT_EQ(p.direction, c.direction) << c.name;
  }
}

TEST(CarStateRecordTest, PackedVectorsComeBackCloseAndZeroStaysZero) {
  // A zero direction alone would mean +z; the zero length is what has to make all three lanes
  // zero.
  math::Vector4 zero = rk7net::unpackVector({}, 100);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  // The vectors mix signs in all three lanes. The tolerance grows with the length, because the
  // error of the coarse direction is scaled by it.
  const math::Vector4 vectors[] = {{3, -4, 12, 0}, {-20, 5, -1, 0}, {0.5f, 0.5f, -0.5f, 0}};
  for (const math::Vector4& v : vectors) {
    math::Vector4 back = rk7net::unpackVector(rk7net::packVector(v, 40), 40);
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_NEAR(back.x, v.x, 0.03f * length);
    EXPECT_NEAR(back.y, v.y, 0.03f * length);
    EXPECT_NEAR(back.z, v.z, 0.03f * length);
  }
}

TEST(CarStateRecordTest, LifeAndSteeringBytes) {
  // Any life above zero must give at least 1, so 0.5 does not arrive as 0. From 240 upwards the
  // byte stays at 241, and negative values and NaN give 0.
  struct Life {
    float life;
    std::uint8_t byte;
  } lives[] = {{500, 241}, {240, 241}, {239.9f, 240}, {0.5f, 1}, {0, 0}, {-0.5f, 0}, {NAN, 0}};
  for (const Life& c : lives) EXPECT_EQ(rk7net::lifeByte(c.life), c.byte) << c.life;
  // Steering is clamped to the range -1 to 1, then scaled by 127 and cut towards zero: 0.5 gives
  // 63.5, stored as 63, and -0.5 gives -63.
  struct Steering {
    float steering;
    std::int8_t byte;
  } steerings[] = {{1.5f, 127}, {1, 127}, {-1.5f, -127}, {0.5f, 63}, {-0.5f, -63}, {0, 0}};
  for (const Steering& c : steerings) EXPECT_EQ(rk7net::steeringByte(c.steering), c.byte) << c.steering;
}

TEST(CarStateRecordTest, EveryFlagHasItsBit) {
  struct Case {
    rk7net::CarStateFlag flag;
    std::uint8_t bit;
  } cases[] = {{rk7net::kFlagBoost, 0x01},        {rk7net::kFlagReverse, 0x02}, {rk7net::kFlagHandbrake, 0x04},
               {rk7net::kFlagVehicleState, 0x08}, {rk7net::kFlagGhost, 0x10},   {rk7net::kFlagBomb, 0x20}};
  for (const Case& c : cases) {
    CarStateRecord r;
    r.set(c.flag, true);
    std::uint8_t bytes[rk7net::kCarStateRecordSize];
    r.write(bytes);
    // Byte 19 is where the flags lie in the record; only the bit under test may be set there.
    EXPECT_EQ(bytes[19], c.bit);
    EXPECT_TRUE(CarStateRecord::read(bytes).has(c.flag));
    r.set(c.flag, false);
    EXPECT_EQ(r.flags, 0);
  }
  CarStateRecord r;
  r.flags = 0xFF;
  std::uint8_t bytes[rk7net::kCarStateRecordSize];
  r.write(bytes);
  EXPECT_EQ(bytes[19], 0x3F) << "bits 6 and 7 go out as zero";
}

TEST(CarStateRecordTest, TheControllerDataIsACompiledTypeOfItsSixFloats) {
  typetest::expectTypes({typetest::expect<rk7net::VehicleNetControllerData>("rk7net::VehicleNetControllerData", 28)});
}

}  // namespace
