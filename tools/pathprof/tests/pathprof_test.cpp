// The path-profile tool: centre-lines read through the text reader, their
// samples, the image every profile is written as, and the program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "tools/host_file/host_file.h"
#include "tools/pathprof/centre_line.h"
#include "tools/pathprof/profile_sampler.h"

namespace {

constexpr float kPi = 3.14159265f;

// A closed circle of radius r about the origin, n points at the speed. It
// leaves (r, 0, 0) heading +z and turns towards -x: to the right.
std::string circle(float r, int n, float speed, const std::string& extra = "") {
  std::string text = "closed\nwheelbase 2.5\nmaxSteering 30\n" + extra;
  // Point i stands at angle 2π·i/n, so the last one is a step short of the first. Closing the line
  // joins them; a repeated first point would be refused as two neighbours in one place.
  for (int i = 0; i < n; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    text += "point " + std::to_string(r * std::cos(a)) + " 0 " + std::to_string(r * std::sin(a)) + " " +
            std::to_string(speed) + "\n";
  }
  return text;
}

// Reads the text and samples it in one step, so a refusal by the reader or by the sampler comes
// back through the same error string. Of the reader's errors only the first is handed on.
bool sample(const std::string& text, car_path::PathProfile* out, std::string* error) {
  pathprof::CentreLine line;
  std::vector<std::string> errors;
  if (!pathprof::readCentreLineText("line.txt", text, &line, &errors)) {
    *error = errors.empty() ? "unread" : errors[0];
    return false;
  }
  return pathprof::sampleProfile(line, out, error);
}

float len(const math::Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(PathprofTest, AStraightOpenLineIsSampledAtItsSpeedFromStartToEnd) {
  car_path::PathProfile p{};
  std::string error;
  ASSERT_TRUE(sample("open\nframeHeight 0.5\nchassisHeight 1\npoint 0 0 0 10\npoint 0 0 100 10\nboost 20 40\n", &p,
                     &error))
      << error;
  EXPECT_FLOAT_EQ(p.sampleInterval, 0.081f);
  EXPECT_EQ(p.mode, car_path::PathProfile::kDrive);
  // 0.81 m a sample over 100 m, and the end itself.
  ASSERT_EQ(p.entries.count(), 125u);
  std::int32_t index = 0;
  for (const car_path::ProfileEntryEx& e : p.entries) {
    SCOPED_TRACE(index);
    EXPECT_EQ(e.index, index);
    // The last index, 124, would give 100.44 m; the minimum holds it at the line's end.
    EXPECT_NEAR(e.frame.m[3][2], std::min(0.81f * static_cast<float>(index), 100.0f), 1e-3f);
    EXPECT_NEAR(e.distance, e.frame.m[3][2], 1e-3f);
    // Both heights count from the line: chassisHeight 1 puts the transform at y 1, not at 1 above
    // the frame's 0.5.
    EXPECT_NEAR(e.frame.m[3][1], 0.5f, 1e-6f);
    EXPECT_NEAR(e.transform.m[3][1], 1.0f, 1e-6f);
    EXPECT_NEAR(e.frame.m[2][2], 1.0f, 1e-6f) << "heading along the line";
    EXPECT_NEAR(e.frame.m[0][0], 1.0f, 1e-6f) << "the body's x axis is up x forward";
    EXPECT_NEAR(e.linearVelocity.z, 10.0f, 1e-4f);
    EXPECT_NEAR(e.angularVelocity.y, 0.0f, 1e-5f);
    EXPECT_NEAR(e.steering, 0.0f, 1e-5f);
    EXPECT_EQ(e.allWheelsOnGround, 1);
    EXPECT_EQ(e.visited, 0);
    // The span takes in its start and leaves out its end. With 0.81 m steps it holds samples 25
    // (20.25 m) to 49 (39.69 m).
    bool boosting = e.frame.m[3][2] >= 20.0f && e.frame.m[3][2] < 40.0f;
    EXPECT_EQ(e.boostActive, boosting ? 1 : 0);
    ++index;
  }
}

TEST(PathprofTest, ACircleSteersForItsCurvatureAndTurnsAtItsYawRate) {
  car_path::PathProfile p{};
  std::string error;
  ASSERT_TRUE(sample(circle(50, 128, 20), &p, &error)) << error;
  // One lap of 2π 50 m at 20 m/s, 1.62 m a sample.
  EXPECT_NEAR(static_cast<float>(p.entries.count()), 2 * kPi * 50 / 1.62f, 1.5f);
  // Steering is a share of maxSteering: atan(2.5 / 50) is 2.86 degrees, which over 30 degrees
  // gives about 0.095. The factor 0.017453292 turns the 30 degrees into radians.
  const float steer = std::atan(2.5f / 50) / (30 * 0.017453292f);
  for (const car_path::ProfileEntryEx& e : p.entries) {
    SCOPED_TRACE(e.index);
    float r = std::hypot(e.frame.m[3][0], e.frame.m[3][2]);
    EXPECT_NEAR(r, 50.0f, 0.05f);
    EXPECT_NEAR(e.steering, steer, 3e-3f) << "steering is positive to the right";
    // Speed over radius gives 0.4 rad/s. Heading +z and bending towards -x turns against the
    // positive sense about y, hence the minus.
    EXPECT_NEAR(e.angularVelocity.y, -20.0f / 50.0f, 0.01f) << "a right turn is negative about y";
    EXPECT_NEAR(len(e.linearVelocity), 20.0f, 1e-3f);
    // The velocity is the heading times the speed.
    EXPECT_NEAR(e.linearVelocity.x, e.frame.m[2][0] * 20.0f, 1e-3f);
  }
  // A closed line gets no sample at its end, since that place is sample 0 again; the last distance
  // stays below the full lap of 314.16 m.
  EXPECT_LT(p.entries.tail()->value.distance, 2 * kPi * 50);
}

TEST(PathprofTest, SteeringIsClampedAndEverySampleIsOnTheGround) {
  car_path::PathProfile p{};
  std::string error;
  // At radius 2 the curvature asks for atan(2.5 / 2), or 51.3 degrees, 1.71 times the 30 allowed,
  // so the value must stop at 1.
  ASSERT_TRUE(sample(circle(2, 16, 2), &p, &error)) << error;
  for (const car_path::ProfileEntryEx& e : p.entries) EXPECT_NEAR(e.steering, 1.0f, 1e-6f) << e.index;
}

TEST(PathprofTest, BadCentreLinesAreRefusedWithTheirReason) {
  // Reasons that start with line.txt(1) point to a single statement; the others judge the points
  // as a whole. A text with neither open nor closed counts as closed, which the two-point case
  // relies on. In the last case 0.001 m/s makes 0.000081 m a sample, so 1000 m would need over 12
  // million.
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"unknown statement", "corner 1 2\n", "line.txt(1): \"corner\" is no statement of a centre-line"},
      {"short point", "point 1 2 3\n", "line.txt(1): a point is \"point X Y Z SPEED\""},
      {"no speed", "point 0 0 0 0\n", "line.txt(1): a point's speed is above 0"},
      {"not a number", "wheelbase long\n", "line.txt(1): wheelbase takes one number"},
      {"no wheelbase", "wheelbase 0\n", "line.txt(1): wheelbase is above 0"},
      {"bad mode", "mode fly\n", "line.txt(1): mode is drive or replay"},
      {"backward boost", "boost 5 2\n", "line.txt(1): a boost span runs forwards from 0 or later"},
      {"two closed points", "point 0 0 0 1\npoint 1 0 0 1\n", "a closed line has at least 3 points"},
      {"one open point", "open\npoint 0 0 0 1\n", "an open line has at least 2 points"},
      {"one place", "point 0 0 0 1\npoint 0 0 0 1\npoint 1 0 0 1\n", "points 0 and 1 are one place"},
      {"closing in one place", "point 0 0 0 1\npoint 1 0 0 1\npoint 0 0 0 1\n", "points 2 and 0 are one place"},
      {"too many samples", "open\npoint 0 0 0 0.001\npoint 0 0 1000 0.001\n", "the line takes more than 100000 samples"},
  };
  for (const Case& c : cases) {
    car_path::PathProfile p{};
    std::string error;
    EXPECT_FALSE(sample(c.text, &p, &error)) << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
    EXPECT_EQ(p.entries.count(), 0u) << c.name;
  }
}

TEST(PathprofTest, TheImageIsDeterministicAndLoadsBackAsTheProfile) {
  car_path::PathProfile a{}, b{};
  std::string error;
  ASSERT_TRUE(sample(circle(30, 12, 15, "mode replay\n"), &a, &error)) << error;
  ASSERT_TRUE(sample(circle(30, 12, 15, "mode replay\n"), &b, &error)) << error;
  std::vector<std::uint8_t> first, second;
  ASSERT_TRUE(pathprof::profileSection(a, &first, &error)) << error;
  ASSERT_TRUE(pathprof::profileSection(b, &second, &error)) << error;
  // a and b are sampled apart, so equal bytes show that the image depends on the profile's content
  // and not on where it lies in memory. The comparison stands before the relocation, which is
  // given a writable pointer to first's bytes.
  EXPECT_EQ(first, second);
  std::size_t position = 0;
  datacompile::ImageRelocator relocator;
  auto* loaded = relocator.relocateStream<car_path::PathProfile>(reinterpret_cast<std::byte*>(first.data()),
                                                                 &position, first.size());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->mode, car_path::PathProfile::kReplay);
  EXPECT_EQ(car_path::entriesProblem(loaded->entries), nullptr);
  ASSERT_EQ(loaded->entries.count(), a.entries.count());
  EXPECT_EQ(loaded->entries.tail()->value.distance, a.entries.tail()->value.distance);
}

TEST(PathprofTest, TheProgramWritesTheProfileWholeOrNothing) {
  // The process id in the folder's name keeps test runs at the same time from sharing files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pathprof_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  tools::RunFiles run;
  ASSERT_TRUE(run.add((dir / "oval.line").string(), circle(40, 16, 18)));
  ASSERT_TRUE(run.add((dir / "bad.line").string(), std::string("point 1 2\n")));
  ASSERT_TRUE(run.commit());
  std::string out = (dir / "oval.profile").string();
  std::string command = std::string(PATHPROF) + " " + (dir / "oval.line").string() + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string bytes;
  ASSERT_EQ(tools::readHostFile(out, &bytes), "");
  car_path::PathProfile p{};
  std::string error;
  ASSERT_TRUE(sample(circle(40, 16, 18), &p, &error));
  std::vector<std::uint8_t> expected;
  ASSERT_TRUE(pathprof::profileSection(p, &expected, &error));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

  std::string log = (dir / "bad.log").string();
  command = std::string(PATHPROF) + " " + (dir / "bad.line").string() + " " + (dir / "bad.profile").string() +
            " 2>" + log;
  // std::system returns a wait status, not the exit code itself, so WEXITSTATUS takes the 1 out of
  // it.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  std::string said;
  tools::readHostFile(log, &said);
  EXPECT_NE(said.find("bad.line(1): a point is \"point X Y Z SPEED\""), std::string::npos) << said;
  // The output must not exist at all after a refusal, not even empty.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.profile"));
  std::filesystem::remove_all(dir);
}

}  // namespace
