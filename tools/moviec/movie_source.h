#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A movie's description, one record a line, read through the preprocessing
// text reader ("#include" and "#define" work; "//" starts a comment). A
// value with spaces is quoted ("Start game"); colours are ARGB numbers
// (0xFF204080); coordinates are movie units.
//
//   bounds <xMin> <xMax> <yMin> <yMax>
//   background <ARGB>
//   duration <seconds>                  frame duration of movies that give none
//   root <movie id>
//   shape <id> [name=<name>]            its parts, each a simple shape, up to "end":
//     rect <x0> <y0> <x1> <y1> <ARGB> [texture=<name>] [uv=<u0>,<v0>,<u1>,<v1>]
//     polygon <ARGB> <x>,<y>[,<u>,<v>]... [texture=<name>]   convex, fanned from its first point
//     ellipse <cx> <cy> <rx> <ry> <segments> <ARGB> [texture=<name>]
//     triangles <ARGB> <x>,<y>[,<u>,<v>]... [texture=<name>] three points a triangle
//   end
//   text <id> <initial text> [font=<name>] [size=<n>] [color=<ARGB>] [align=<h>,<v>] [params=<v>[,<v>]...]
//   movie <id> [name=<name>] [duration=<seconds>]   its frames up to "end":
//     frame [label=<label>]
//     place <id> [translate=<x>,<y>] [scale=<sx>,<sy>] [rotate=<degrees>]
//           [multiply=<r>,<g>,<b>,<a>] [add=<r>,<g>,<b>,<a>]
//   end
//   node <path> <id>
//   controller <name> <text id>
//
// Ids name characters inside the description; a shape or movie without a
// name cannot be found by name in the player, and a text's name is its
// initial text. A placement without a transform keeps its parent's; the
// colour multipliers are factors (1 keeps the channel), the addends 1/255
// steps. The root movie also gets the first node, its id as the path, unless
// a node line shows it.
namespace moviec {

struct Place {
  std::string file;
  int line = 0;
};

class Problems {
 public:
  [[gnu::format(printf, 3, 4)]] void at(const Place& place, const char* format, ...);
  void add(const std::string& text);
  const std::vector<std::string>& lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }

 private:
  std::vector<std::string> lines_;
};

struct PointDef {
  float x = 0, y = 0, u = 0, v = 0;
};

// One part of a shape as triangles, three points each.
struct PartDef {
  std::uint32_t color = 0;
  std::string texture;  // empty: untextured
  std::vector<PointDef> points;
};

struct ShapeDef {
  std::string name;
  std::vector<PartDef> parts;
  Place at;
};

struct TextDef {
  std::string text;
  std::string font;
  float size = 16;
  std::uint32_t color = 0xFFFFFFFF;
  std::int32_t horizontal = 0;
  std::int32_t vertical = 0;
  bool hasParams = false;
  std::vector<float> params;
  Place at;
};

struct PlacementDef {
  std::string id;
  bool hasMatrix = false;
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
  std::int16_t multiply[4] = {256, 256, 256, 256};
  std::int16_t add[4] = {};
  Place at;
};

struct FrameDef {
  std::string label;
  bool hasLabel = false;
  std::vector<PlacementDef> placements;
};

struct MovieDef {
  std::string name;
  float duration = 0;  // 0: the description's
  std::vector<FrameDef> frames;
  Place at;
};

struct NodeDef {
  std::string path;
  std::string id;
  Place at;
};

struct ControllerDef {
  std::string name;
  std::string text;
  Place at;
};

struct MovieSource {
  float bounds[4] = {0, 1, 0, 1};  // xMin, xMax, yMin, yMax
  std::uint32_t background = 0;
  float duration = 1.0f / 30;
  std::string root;
  Place rootAt;
  // Characters by id; the order of first definition is kept for the output.
  std::vector<std::string> order;
  std::map<std::string, ShapeDef> shapes;
  std::map<std::string, TextDef> texts;
  std::map<std::string, MovieDef> movies;
  std::vector<NodeDef> nodes;
  std::vector<ControllerDef> controllers;
};

// False when the file cannot be read or a line is refused ("file(line): why").
bool readMovieSource(const std::string& path, MovieSource* out, Problems* problems);
// The same over a text in memory, named for the reports.
bool readMovieText(const std::string& name, const std::string& text, MovieSource* out, Problems* problems);

}  // namespace moviec
