#include "tools/navbuild/obj_walkable.h"

#include <tiny_obj_loader.h>

#include <sstream>
#include <unordered_map>
#include <vector>

namespace tools::navbuild {

namespace {

// A face seen from above with less area than this is a wall: not walkable.
constexpr float kLeastArea = 1e-4f;

// The lines of the text's faces in order, as the reader keeps its faces; a
// face line of fewer than three corners (which the reader would drop) sets
// *shortFace.
std::vector<int> faceLines(const std::string& text, int* shortFace) {
  std::vector<int> lines;
  std::istringstream in(text);
  std::string line, key, corner;
  *shortFace = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    if (!(words >> key) || key != "f") continue;
    int corners = 0;
    while (words >> corner) ++corners;
    if (corners < 3 && *shortFace == 0) *shortFace = number;
    lines.push_back(number);
  }
  return lines;
}

}  // namespace

bool readWalkableObj(const std::string& text, const std::string& file, NavSource* source, std::string* error) {
  int shortFace = 0;
  std::vector<int> lines = faceLines(text, &shortFace);
  if (shortFace != 0) {
    *error = file + ":" + std::to_string(shortFace) + ": a face needs at least 3 corners";
    return false;
  }
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  config.vertex_color = false;
  tinyobj::ObjReader reader;
  if (!reader.ParseFromString(text, "", config)) {
    std::string why = reader.Error();
    while (!why.empty() && why.back() == '\n') why.pop_back();
    *error = file + ": " + (why.empty() ? "not an OBJ text" : why);
    return false;
  }
  const std::vector<tinyobj::real_t>& v = reader.GetAttrib().vertices;
  const std::size_t vertexCount = v.size() / 3;
  std::unordered_map<int, std::int32_t> taken;  // OBJ vertex -> point
  // Faces come in the order of their lines; should the reader keep another
  // count, a problem names the file alone.
  std::size_t faces = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) faces += shape.mesh.num_face_vertices.size();
  const bool byLine = faces == lines.size();
  std::size_t face = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    std::size_t first = 0;
    for (unsigned char corners : shape.mesh.num_face_vertices) {
      std::string place = byLine ? file + ":" + std::to_string(lines[face]) : file;
      ++face;
      std::vector<int> ring;
      for (std::size_t k = 0; k < corners; ++k) ring.push_back(shape.mesh.indices[first + k].vertex_index);
      first += corners;
      for (int i : ring) {
        if (i < 0 || static_cast<std::size_t>(i) >= vertexCount) {
          *error = place + ": a face names a vertex that is not there";
          return false;
        }
      }
      // Twice the signed area over x and z: negative is clockwise with x to
      // the right and z upward, counter-clockwise seen from above with y up,
      // so the normal points up.
      float area = 0;
      for (std::size_t k = 0; k < ring.size(); ++k) {
        std::size_t a = static_cast<std::size_t>(ring[k]) * 3, b = static_cast<std::size_t>(ring[(k + 1) % ring.size()]) * 3;
        area += v[a] * v[b + 2] - v[b] * v[a + 2];
      }
      if (!(area < -2 * kLeastArea)) continue;
      std::vector<std::int32_t> polygon;
      for (int i : ring) {
        auto [it, added] = taken.try_emplace(i, source->pointCount());
        if (added) {
          std::size_t a = static_cast<std::size_t>(i) * 3;
          source->points.push_back(r3dV{static_cast<float>(v[a]), static_cast<float>(v[a + 1]), static_cast<float>(v[a + 2])});
        }
        polygon.push_back(it->second);
      }
      if (const char* problem = source->ringProblem(polygon)) {
        *error = place + ": " + problem;
        return false;
      }
      source->polygons.push_back(polygon);
      source->polygonPlaces.push_back(place);
    }
  }
  return true;
}

}  // namespace tools::navbuild
