// The mesh tool's work on a 256 x 256 quad OBJ grid of two materials
// (131,072 triangles, 66,049 vertices): reading it, and reading, optimising
// and writing its geometry, beside a plain program over tinyobjloader and
// meshoptimizer doing the same on the same file: corners shared by
// meshopt_generateVertexRemap, each material's triangles reordered for the
// vertex cache and overdraw, the vertices for fetch, and the vertex and index
// bytes laid out as one block. Counters are triangles per second.
#include <meshoptimizer.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/datafile/data_file_writer.h"
#include "tools/meshc/mesh_writer.h"
#include "tools/meshc/obj_mesh.h"

namespace {

constexpr int kQuads = 256;
constexpr std::int64_t kTriangles = std::int64_t{kQuads} * kQuads * 2;
constexpr float kOverdrawThreshold = 1.05f;

// The grid's files in a fresh temporary folder, made once.
struct GridFiles {
  GridFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmeshbench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : std::string();
    std::ofstream(folder + "/grid.mtl") << "newmtl road\nKd 0.3 0.3 0.3\nnewmtl grass\nKd 0.2 0.7 0.1\n";
    std::ofstream obj(folder + "/grid.obj");
    obj << "mtllib grid.mtl\no grid\n";
    const int side = kQuads + 1;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) obj << "v " << x << ' ' << ((x * 7 + y * 3) % 5) * 0.1 << ' ' << y << '\n';
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        obj << "vt " << static_cast<float>(x) / kQuads << ' ' << static_cast<float>(y) / kQuads << '\n';
    obj << "vn 0 1 0\n";
    // A band of road across the grass, so each material has rows of its own.
    for (int band = 0; band < 2; ++band) {
      obj << "usemtl " << (band ? "road" : "grass") << '\n';
      for (int y = 0; y < kQuads; ++y) {
        if ((y >= kQuads / 4 && y < kQuads / 2) != (band == 1)) continue;
        for (int x = 0; x < kQuads; ++x) {
          const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
          obj << "f " << a << '/' << a << "/1 " << c << '/' << c << "/1 " << b << '/' << b << "/1\n";
          obj << "f " << b << '/' << b << "/1 " << c << '/' << c << "/1 " << d << '/' << d << "/1\n";
        }
      }
    }
    path = folder + "/grid.obj";
  }
  ~GridFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::string path;
};

GridFiles& grid() {
  static GridFiles made;
  return made;
}

void countTriangles(benchmark::State& state) {
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kTriangles), benchmark::Counter::kIsRate);
}

// The tool's load; the mesh's vertex count, or 0 with the reason.
std::size_t meshcLoad(const GridFiles& files, std::string* error) {
  meshc::ObjMesh mesh;
  if (!meshc::loadObj(files.path, &mesh, error)) return 0;
  benchmark::DoNotOptimize(mesh.vertices.data());
  return mesh.vertices.size();
}

// The tool's load, optimisation and geometry file; its size, or 0 with the reason.
std::size_t meshcWhole(const GridFiles& files, std::string* error) {
  meshc::ObjMesh mesh;
  if (!meshc::loadObj(files.path, &mesh, error)) return 0;
  meshc::optimise(mesh);
  tools::datafile::DataFileWriter writer;
  meshc::MeshSummary summary;
  std::vector<std::uint8_t> file;
  if (!meshc::writeGeometry(mesh, "grid", writer, &summary, error)) return 0;
  if (!writer.write(&file)) {
    *error = writer.error();
    return 0;
  }
  benchmark::DoNotOptimize(file.data());
  return file.size();
}

void BM_MeshcLoad(benchmark::State& state) {
  const GridFiles& files = grid();
  std::string error;
  std::size_t vertices = 0;
  for (auto _ : state)
    if (!(vertices = meshcLoad(files, &error))) return state.SkipWithError(error.c_str());
  state.counters["vertices"] = static_cast<double>(vertices);
  countTriangles(state);
}

void BM_MeshcLoadOptimiseWrite(benchmark::State& state) {
  const GridFiles& files = grid();
  std::string error;
  std::size_t bytes = 0;
  for (auto _ : state)
    if (!(bytes = meshcWhole(files, &error))) return state.SkipWithError(error.c_str());
  state.counters["bytes"] = static_cast<double>(bytes);
  countTriangles(state);
}

// The peer's own vertex, laid out as the tool's.
struct PlainVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct PlainMesh {
  std::vector<PlainVertex> vertices;
  std::vector<std::vector<std::uint32_t>> groups;  // by material, in the order they first appear
};

bool plainLoad(const std::string& path, const std::string& folder, PlainMesh* mesh) {
  tinyobj::attrib_t a;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  if (!tinyobj::LoadObj(&a, &shapes, &materials, &warn, &err, path.c_str(), folder.c_str(), true, false)) return false;
  // Every corner unindexed, grouped by material; then the distinct ones shared.
  std::map<int, std::size_t> groupOf;
  std::vector<std::vector<PlainVertex>> corners;
  for (const tinyobj::shape_t& shape : shapes)
    for (std::size_t f = 0; f < shape.mesh.material_ids.size(); ++f) {
      auto [at, added] = groupOf.emplace(shape.mesh.material_ids[f], corners.size());
      if (added) corners.emplace_back();
      for (std::size_t k = 0; k < 3; ++k) {
        const tinyobj::index_t& i = shape.mesh.indices[f * 3 + k];
        PlainVertex v{};
        std::memcpy(v.position, &a.vertices[3 * static_cast<std::size_t>(i.vertex_index)], sizeof v.position);
        if (i.normal_index >= 0)
          std::memcpy(v.normal, &a.normals[3 * static_cast<std::size_t>(i.normal_index)], sizeof v.normal);
        if (i.texcoord_index >= 0) {
          v.uv[0] = a.texcoords[2 * static_cast<std::size_t>(i.texcoord_index)];
          v.uv[1] = 1.0f - a.texcoords[2 * static_cast<std::size_t>(i.texcoord_index) + 1];
        }
        corners[at->second].push_back(v);
      }
    }
  std::vector<PlainVertex> all;
  for (const auto& g : corners) all.insert(all.end(), g.begin(), g.end());
  std::vector<std::uint32_t> remap(all.size());
  const std::size_t unique =
      meshopt_generateVertexRemap(remap.data(), nullptr, all.size(), all.data(), all.size(), sizeof(PlainVertex));
  mesh->vertices.resize(unique);
  meshopt_remapVertexBuffer(mesh->vertices.data(), all.data(), all.size(), sizeof(PlainVertex), remap.data());
  mesh->groups.clear();
  std::size_t first = 0;
  for (const auto& g : corners) {
    mesh->groups.emplace_back(remap.begin() + static_cast<std::ptrdiff_t>(first),
                              remap.begin() + static_cast<std::ptrdiff_t>(first + g.size()));
    first += g.size();
  }
  return true;
}

void plainOptimise(PlainMesh& mesh) {
  const std::size_t count = mesh.vertices.size();
  for (auto& g : mesh.groups) {
    meshopt_optimizeVertexCache(g.data(), g.data(), g.size(), count);
    meshopt_optimizeOverdraw(g.data(), g.data(), g.size(), mesh.vertices[0].position, count, sizeof(PlainVertex),
                             kOverdrawThreshold);
  }
  std::vector<std::uint32_t> all;
  for (const auto& g : mesh.groups) all.insert(all.end(), g.begin(), g.end());
  std::vector<std::uint32_t> remap(count);
  const std::size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), all.data(), all.size(), count);
  std::vector<PlainVertex> vertices(used);
  meshopt_remapVertexBuffer(vertices.data(), mesh.vertices.data(), count, sizeof(PlainVertex), remap.data());
  for (auto& g : mesh.groups) meshopt_remapIndexBuffer(g.data(), g.data(), g.size(), remap.data());
  mesh.vertices = std::move(vertices);
}

// The vertices, then every group's indices, 16-bit below 65,536 vertices.
std::vector<std::uint8_t> plainBlock(const PlainMesh& mesh) {
  std::vector<std::uint8_t> out(mesh.vertices.size() * sizeof(PlainVertex));
  std::memcpy(out.data(), mesh.vertices.data(), out.size());
  const bool wide = mesh.vertices.size() >= 65536;
  for (const auto& g : mesh.groups) {
    const std::size_t at = out.size();
    out.resize(at + g.size() * (wide ? 4 : 2));
    if (wide) {
      std::memcpy(out.data() + at, g.data(), g.size() * 4);
      continue;
    }
    for (std::size_t i = 0; i < g.size(); ++i) {
      const auto index = static_cast<std::uint16_t>(g[i]);
      std::memcpy(out.data() + at + i * 2, &index, 2);
    }
  }
  return out;
}

// The peer's load; the vertex count, or 0.
std::size_t peerLoad(const GridFiles& files) {
  PlainMesh mesh;
  if (!plainLoad(files.path, files.folder + "/", &mesh)) return 0;
  benchmark::DoNotOptimize(mesh.vertices.data());
  return mesh.vertices.size();
}

// The peer's load, optimisation and block; the block's size, or 0.
std::size_t peerWhole(const GridFiles& files) {
  PlainMesh mesh;
  if (!plainLoad(files.path, files.folder + "/", &mesh)) return 0;
  plainOptimise(mesh);
  std::vector<std::uint8_t> block = plainBlock(mesh);
  benchmark::DoNotOptimize(block.data());
  return block.size();
}

constexpr const char* kPeerRefused = "tinyobjloader refused the grid";

void BM_TinyObjLoad(benchmark::State& state) {
  const GridFiles& files = grid();
  std::size_t vertices = 0;
  for (auto _ : state)
    if (!(vertices = peerLoad(files))) return state.SkipWithError(kPeerRefused);
  state.counters["vertices"] = static_cast<double>(vertices);
  countTriangles(state);
}

void BM_TinyObjMeshoptLoadOptimiseWrite(benchmark::State& state) {
  const GridFiles& files = grid();
  std::size_t bytes = 0;
  for (auto _ : state)
    if (!(bytes = peerWhole(files))) return state.SkipWithError(kPeerRefused);
  state.counters["bytes"] = static_cast<double>(bytes);
  countTriangles(state);
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Both sides in every round, in alternating order, each on the thread's CPU
// clock: the median of the rounds' ratios holds while the machine's load
// drifts between one benchmark and the next. Argument 0: the load alone; 1:
// load, optimisation and writing.
void BM_MeshcBesidePeerRounds(benchmark::State& state) {
  const GridFiles& files = grid();
  const bool whole = state.range(0) != 0;
  std::vector<double> tool, peer, ratios;
  std::string error;
  for (auto _ : state) {
    double seconds[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const bool ours = (k == 0) == (tool.size() % 2 == 0);
      const double start = threadSeconds();
      const std::size_t made = ours ? (whole ? meshcWhole(files, &error) : meshcLoad(files, &error))
                                    : (whole ? peerWhole(files) : peerLoad(files));
      if (!made) return state.SkipWithError(ours ? error.c_str() : kPeerRefused);
      seconds[ours ? 0 : 1] = threadSeconds() - start;
    }
    tool.push_back(seconds[0] * 1e3);
    peer.push_back(seconds[1] * 1e3);
    ratios.push_back(seconds[1] / seconds[0]);
  }
  state.SetLabel(whole ? "load, optimise, write" : "load");
  state.counters["meshc_ms"] = median(tool);
  state.counters["peer_ms"] = median(peer);
  state.counters["speed_ratio"] = median(ratios);  // above 1: the tool is faster
}

// Each beside its peer; the warm-up lets the first runs' page faults of the
// heap's growth fall outside the time of both.
BENCHMARK(BM_MeshcLoad)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);
BENCHMARK(BM_TinyObjLoad)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);
BENCHMARK(BM_MeshcLoadOptimiseWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);
BENCHMARK(BM_TinyObjMeshoptLoadOptimiseWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);
BENCHMARK(BM_MeshcBesidePeerRounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
