#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The centre-line of a track, the text pathprof makes a path profile of.
// One statement a line, read through the C-like text reader ("//" comments,
// #include and #define work):
//   closed | open         the line is a loop (the default) or ends
//   mode drive | replay   how a computer driver follows it (drive by default)
//   wheelbase M           axle to axle, metres (2.6)
//   maxSteering DEG       the car's largest steering angle (30)
//   frameHeight M         the axles' mid-point above the line (0.35)
//   chassisHeight M       the chassis body's origin above the line (0.9)
//   point X Y Z SPEED     a point of the line and the speed there (m/s)
//   boost FROM TO         boost on from FROM to TO metres along the line
// The points are passed through by a smooth curve in their order.
namespace pathprof {

struct CentrePoint {
  float x, y, z, speed;
};

struct BoostSpan {
  float from, to;
};

struct CentreLine {
  bool closed = true;
  bool replay = false;
  float wheelbase = 2.6f;
  float maxSteeringDeg = 30.0f;
  float frameHeight = 0.35f;
  float chassisHeight = 0.9f;
  std::vector<CentrePoint> points;
  std::vector<BoostSpan> boosts;
};

// False with every problem, "name(line): why", in errors.
bool readCentreLine(const std::string& path, CentreLine* out, std::vector<std::string>* errors);
bool readCentreLineText(const std::string& name, const std::string& text, CentreLine* out,
                        std::vector<std::string>* errors);

}  // namespace pathprof
