/*
 * Checks the mesh tool from OBJ text to drawn pixels. The first tests read small files written to
 * a temporary folder and look at the groups, the refusals and the effect of optimising. The
 * fixture then writes meshes as data files, loads them back through the loader and compares whole
 * frames or single pixels with expected colours. Material files and pictures have to be written
 * before the step that reads them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/mesh_items.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/scene/render_item.h"
#include "gfx/tests/geometry_draw_fixture.h"
#include "tools/datafile/tests/loader_fixture.h"
#include "datacompile/image/create_context.h"
#include "tools/meshc/mesh_shader.h"
#include "tools/meshc/mesh_writer.h"
#include "tools/meshc/obj_mesh.h"

namespace meshc {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A unit cube about the origin, its top face of its own material.
constexpr const char* kCubeObj = R"(mtllib cube.mtl
v -0.5 -0.5 -0.5
v  0.5 -0.5 -0.5
v  0.5  0.5 -0.5
v -0.5  0.5 -0.5
v -0.5 -0.5  0.5
v  0.5 -0.5  0.5
v  0.5  0.5  0.5
v -0.5  0.5  0.5
vn 0 0 -1
vn 0 0 1
vn -1 0 0
vn 1 0 0
vn 0 -1 0
vn 0 1 0
usemtl stone
f 1//1 4//1 3//1 2//1
f 5//2 6//2 7//2 8//2
f 1//3 5//3 8//3 4//3
f 2//4 3//4 7//4 6//4
f 1//5 2//5 6//5 5//5
usemtl moss
f 4//6 8//6 7//6 3//6
)";
// Moss is pure green and has no opacity line, so it stays opaque; the shader test expects exactly
// that colour in its pixels.
constexpr const char* kCubeMtl = "newmtl stone\nKd 0.5 0.5 0.5\nnewmtl moss\nKd 0 1 0\n";

// The position as it is, flattened to the middle of the depth range, white.
constexpr const char* kFlatProgram = R"(
layout(location = VEL_POSITION) in vec4 position;
out vec4 vColor;
void main() {
  vColor = vec4(1.0);
  velOutputPosition(vec4(position.xy, 0.5, 1.0));
}
)";

// The static is set once, so every file of a run lands in the same folder, and an OBJ file finds
// its MTL file beside it. mkdtemp overwrites the X characters in place, hence an array and not a
// pointer to a literal.
std::string tempFolder() {
  static std::string folder = [] {
    char name[] = "/tmp/meshc_testXXXXXX";
    return std::string(mkdtemp(name));
  }();
  return folder;
}

// Returns the path so that a call can stand as the argument of loadObj. The stream is a temporary
// that closes at the end of its statement, so the file is complete before the path is returned.
std::string write(const std::string& file, const std::string& text) {
  std::string path = tempFolder() + "/" + file;
  std::ofstream(path) << text;
  return path;
}

// Six quads give 12 triangles. Five of them are stone and one is moss, whose 2 triangles make 6
// indices. No corner is shared between faces because each face names its own normal, so there are
// 6 x 4 = 24 vertices.
TEST(MeshcObjTest, ACubeHasTwelveTrianglesInItsTwoMaterials) {
  write("cube.mtl", kCubeMtl);
  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(loadObj(write("cube.obj", kCubeObj), &mesh, &error)) << error;
  EXPECT_EQ(mesh.triangleCount(), 12u);
  ASSERT_EQ(mesh.groups.size(), 2u);
  EXPECT_EQ(mesh.groups[0].material, "stone");
  EXPECT_EQ(mesh.groups[1].material, "moss");
  EXPECT_EQ(mesh.groups[1].indices.size(), 6u);
  EXPECT_EQ(mesh.vertices.size(), 24u) << "each corner of each face has its own normal";
}

// The first face names a third position where there are two, the second names a normal where there
// are none, and the last file has no face at all. Each message must contain the name of its file,
// so that a user of the tool knows which one to mend.
TEST(MeshcObjTest, BadFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"missing_position.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n"},
               {"missing_normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n"},
               {"empty.obj", "# nothing\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjMesh mesh;
    std::string error;
    EXPECT_FALSE(loadObj(write(c.name, c.text), &mesh, &error));
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
  }
  // For a file that is not there only the failure is checked, not its wording.
  ObjMesh mesh;
  std::string error;
  EXPECT_FALSE(loadObj(tempFolder() + "/absent.obj", &mesh, &error));
}

TEST(MeshcObjTest, OptimisingKeepsTheTriangles) {
  write("cube.mtl", kCubeMtl);
  ObjMesh mesh, optimised;
  std::string error;
  ASSERT_TRUE(loadObj(write("cube.obj", kCubeObj), &mesh, &error));
  optimised = mesh;
  optimise(optimised);
  // The loader makes a vertex only for a corner that uses it, so the reordering finds none to drop
  // and the count stays at 24.
  ASSERT_EQ(optimised.vertices.size(), mesh.vertices.size());
  // Flattens each triangle to nine floats, its three positions. Indices cannot be compared
  // directly, as optimising renumbers the vertices.
  auto corners = [](const ObjMesh& m) {
    std::vector<std::vector<float>> out;
    for (const MaterialGroup& g : m.groups)
      for (std::size_t t = 0; t < g.indices.size(); t += 3) {
        std::vector<float> tri;
        for (int k = 0; k < 3; ++k)
          for (float p : m.vertices[g.indices[t + k]].position) tri.push_back(p);
        out.push_back(tri);
      }
    return out;
  };
  auto a = corners(mesh), b = corners(optimised);
  // The same triangles, whatever their order or their first corner.
  auto canonical = [](std::vector<std::vector<float>> tris) {
    // Each triangle is turned to its smallest form in dictionary order: of A B C, B C A and C A B
    // the least is kept. Turning preserves the winding, so a triangle that had been flipped would
    // still compare as different.
    for (auto& t : tris) {
      std::vector<float> best = t;
      for (int r = 1; r < 3; ++r) {
        // A turn moves whole corners of three floats: for r = 1, floats 3 to 8 come first and 0 to
        // 2 follow.
        std::vector<float> turned(t.begin() + 3 * r, t.end());
        turned.insert(turned.end(), t.begin(), t.begin() + 3 * r);
        best = std::min(best, turned);
      }
      t = best;
    }
    // Sorting then removes the order of the triangles, which optimising is free to change.
    std::sort(tris.begin(), tris.end());
    return tris;
  };
  EXPECT_EQ(canonical(a), canonical(b));
}

// The tool's data file through the data-file loader, drawn on llvmpipe.
class MeshcDrawTest : public datafiletest::LoaderTest, public gfx::testing::DrawDevice {
 protected:
  // The loader's fixture is set up before the device and taken down after it, so the device exists
  // only while the loader does.
  void SetUp() override {
    LoaderTest::SetUp();
    create();
  }
  void TearDown() override {
    destroy();
    LoaderTest::TearDown();
  }

  // Writes the cube's file into the tree and draws every item of it: with a
  // shader as render items, else each entity with the flat program. The
  // frame is drawn again after a lost context, which must give the same pixels.
  platform::gpu::testing::Image drawCube(bool optimised, std::uint32_t* triangles, gfx::HWShader* shader = nullptr) {
    // The material file must be in place before loadObj reads the OBJ text that names it.
    write("cube.mtl", kCubeMtl);
    ObjMesh mesh;
    std::string error;
    EXPECT_TRUE(loadObj(write("cube.obj", kCubeObj), &mesh, &error)) << error;
    if (optimised) optimise(mesh);
    tools::datafile::DataFileWriter writer;
    MeshSummary summary;
    EXPECT_TRUE(writeMesh(mesh, "cube", writer, &summary, &error, shader)) << error;
    // The file goes into the tree under the same name that is loaded next, so the data takes the
    // whole path through the loader.
    put("cube.mesh", writer);
    datamng::ExtPointerData handle = datamng::loadNameSync("cube.mesh");
    const gfx::geo::MeshItems* items = gfx::geo::resolveMeshItems(handle);
    platform::gpu::testing::Image frame;
    // ASSERT macros need a function that returns void, so the failure is recorded by hand, with
    // the loader's own reports, and an empty frame is returned instead of following a null
    // pointer.
    if (!items) {
      ADD_FAILURE() << reports.text();
      return frame;
    }
    *triangles = 0;
    for (std::uint32_t i = 0; i < items->count(); ++i)
      *triangles += static_cast<gfx::RenderStaticGeometry*>((*items)[i]->entity)->triangleCount;
    platform::gpu::ShaderHandle flat;
    EXPECT_EQ(device().createVertexShader(kFlatProgram, &flat), platform::gpu::OK);
    // Runs twice, before and after the lost context. The flat program is set first because an
    // entity drawn on its own brings no shader.
    auto draw = [&] {
      device().setVertexShader(flat);
      for (std::uint32_t i = 0; i < items->count(); ++i) {
        const gfx::RenderItemData& data = *(*items)[i];
        if (!data.material) {
          data.entity->render(nullptr, camera);
          continue;
        }
        // The item and its context are made anew in each run, so the second frame does not lean on
        // a render item left over from the first.
        gfx::RenderItem item;
        datacompile::CreateContext context(mem::getSystemDefaultPool(), datacompile::CreateContext::kShare);
        item.initFromData(data, &context);
        item.render(camera);
      }
    };
    frame = drawFrame(draw);
    loseContext();
    EXPECT_EQ(drawFrame(draw).pixels, frame.pixels) << "after a lost context";
    // Released only after the second frame, which still draws with it.
    device().release(flat);
    return frame;
  }
};

// The flat program passes x and y through, so the outline depends on the positions alone. The
// second call writes and loads the file again with the optimised mesh, whose frame must equal the
// first.
TEST_F(MeshcDrawTest, TheCubeDrawsIntoItsSquareAndOptimisingChangesNoPixel) {
  std::uint32_t triangles = 0;
  platform::gpu::testing::Image plain = drawCube(false, &triangles);
  EXPECT_EQ(triangles, 12u);
  // Seen along z the cube covers the middle half of the target.
  platform::gpu::testing::Image expected(kSize, kSize, kClear);
  // With w at 1, x = -0.5 falls at (-0.5 + 1) / 2 = 0.25 of the width and 0.5 at 0.75, which is
  // pixels 8 to 23 of 32.
  for (std::uint32_t y = 8; y < 24; ++y)
    for (std::uint32_t x = 8; x < 24; ++x) expected.at(x, y) = kWhite;
  EXPECT_EQ(plain.pixels, expected.pixels);

  platform::gpu::testing::Image optimised = drawCube(true, &triangles);
  EXPECT_EQ(triangles, 12u);
  EXPECT_EQ(optimised.pixels, plain.pixels);
}

TEST_F(MeshcDrawTest, WithAShaderEachGroupDrawsInItsMaterialsColour) {
  // Lives to the end of the test, as the mesh writer and the materials made for it use the shader
  // inside this object.
  MeshShader shader;
  std::string error;
  ASSERT_TRUE(shader.load(MESHC_TEST_SHADERS, "MeshTopView", &error)) << error;
  std::uint32_t triangles = 0;
  // Seen from above only the moss-green top faces the camera; the stone sides and bottom do not.
  platform::gpu::testing::Image frame = drawCube(false, &triangles, shader.shader());
  EXPECT_EQ(triangles, 12u);
  platform::gpu::testing::Image expected(kSize, kSize, kClear);
  // The colour is the Kd 0 1 0 of moss with full opacity, carried by the material's diffuse
  // parameter. Stone's grey anywhere in the square would mean that groups and materials had been
  // mixed up.
  for (std::uint32_t y = 8; y < 24; ++y)
    for (std::uint32_t x = 8; x < 24; ++x) expected.at(x, y) = 0xFF00FF00;
  EXPECT_EQ(frame.pixels, expected.pixels);
}

// Reads a data file that already exists on disk instead of writing one, so it tells whether the
// loader still accepts that file, with two drawable entities and 12 triangles between them.
TEST_F(MeshcDrawTest, TheDemoCrateLoadsWithItsTwoGroups) {
  std::ifstream in(MESHC_DEMO_CRATE, std::ios::binary);
  ASSERT_TRUE(in) << MESHC_DEMO_CRATE;
  // Put straight into the driver's files, without a DataFileWriter.
  driver->files["crate.mesh"] = std::string(std::istreambuf_iterator<char>(in), {});
  datamng::ExtPointerData handle = datamng::loadNameSync("crate.mesh");
  const gfx::geo::MeshItems* items = gfx::geo::resolveMeshItems(handle);
  ASSERT_NE(items, nullptr) << reports.text();
  ASSERT_EQ(items->count(), 2u);
  std::uint32_t triangles = 0;
  for (std::uint32_t i = 0; i < items->count(); ++i) {
    auto* entity = static_cast<gfx::win32::RenderStaticGeometry*>((*items)[i]->entity);
    EXPECT_TRUE(entity->isDrawable());
    triangles += entity->triangleCount;
  }
  EXPECT_EQ(triangles, 12u);
}

// A shared geometry file is what a handle to the file's own name resolves
// to: the buffer over its vertices and indices, uploaded as written.
TEST_F(MeshcDrawTest, TheGeometryAloneIsTheFilesOwnBlock) {
  // The block name given to writeGeometry equals the file's name, folder included; a handle made
  // from the file's name resolves only because the two agree.
  write("cube.mtl", kCubeMtl);
  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(loadObj(write("cube.obj", kCubeObj), &mesh, &error)) << error;
  tools::datafile::DataFileWriter writer;
  MeshSummary summary;
  ASSERT_TRUE(writeGeometry(mesh, "shared/cube.geom", writer, &summary, &error)) << error;
  EXPECT_EQ(summary.triangles, 12u);
  put("shared/cube.geom", writer);
  datamng::ExtPointerData handle = datamng::loadNameSync("shared/cube.geom");
  auto* geometry = static_cast<const gfx::geo::GeometryBuffer*>(handle.get());
  ASSERT_NE(geometry, nullptr) << reports.text();
  // For the cube this is 24 vertices of 32 bytes, 768 in all.
  ASSERT_EQ(geometry->vertices.size, mesh.vertices.size() * sizeof(mesh.vertices[0]));
  // Two bytes for each of 3 x 12 indices make 72. The 32-bit range must be empty, as only one
  // width is written.
  EXPECT_EQ(geometry->indices16.size, 2u * 3u * summary.triangles);
  EXPECT_EQ(geometry->indices32.size, 0u);
  const std::uint8_t* vertices = geometry->rangeBytes(geometry->vertices);
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(std::memcmp(vertices, mesh.vertices.data(), geometry->vertices.size), 0);
}

// A 2 by 2 picture as an uncompressed TGA file, top row first: red, green; blue, white.
void writeTga(const std::string& path) {
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
  const std::uint8_t bgra[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(bgra), sizeof bgra);
}

// Follows a picture from the MTL line to the screen. The material's colour is white, so that a
// shader multiplying by it leaves the texels as they are.
TEST_F(MeshcDrawTest, AGroupsDiffuseMapBecomesItsMaterialsTexture) {
  writeTga(tempFolder() + "/wood.tga");
  write("board.mtl", "newmtl wood\nKd 1 1 1\nmap_Kd wood.tga\n");
  // Corner 1, at x and z of -0.5, has texture coordinate 0 1. Loading turns v into 1 - 1 = 0, the
  // picture's top row, so this corner shows the red texel. Without the flip the rows would come
  // out exchanged.
  const std::string obj = write("board.obj",
                                "mtllib board.mtl\n"
                                "v -0.5 0 -0.5\nv 0.5 0 -0.5\nv 0.5 0 0.5\nv -0.5 0 0.5\n"
                                "vt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\n"
                                "usemtl wood\nf 1/1 4/4 3/3 2/2\n");
  MeshShader shader;
  std::string error;
  ASSERT_TRUE(shader.load(MESHC_TEST_SHADERS, "MeshTopViewTextured", &error)) << error;
  ObjMesh mesh;
  ASSERT_TRUE(loadObj(obj, &mesh, &error)) << error;
  ASSERT_EQ(mesh.groups.size(), 1u);
  // The map's name is joined to the OBJ file's folder. loadObj only forms this path; the picture
  // itself is opened in writeMesh.
  EXPECT_EQ(mesh.groups[0].texture, tempFolder() + "/wood.tga");
  tools::datafile::DataFileWriter writer;
  MeshSummary summary;
  ASSERT_TRUE(writeMesh(mesh, "board", writer, &summary, &error, shader.shader())) << error;
  put("board.mesh", writer);
  datamng::ExtPointerData handle = datamng::loadNameSync("board.mesh");
  const gfx::geo::MeshItems* items = gfx::geo::resolveMeshItems(handle);
  ASSERT_NE(items, nullptr) << reports.text();
  ASSERT_EQ(items->count(), 1u);
  gfx::Material* material = (*items)[0]->material;
  ASSERT_NE(material, nullptr);
  // Point sampling with clamped addresses, so that each quarter shows its texel.
  constexpr std::uint32_t kPointClamp = 1 | 1u << 8 | 1u << 11 | 2u << 17 | 2u << 20;
  // Set on the loaded material before the render item is made from it. Blended texels would not
  // give the exact colours compared below.
  ASSERT_TRUE(material->setSamplerState(material->getParamIndex(kTextureParam), kPointClamp));
  gfx::RenderItem item;
  datacompile::CreateContext context(mem::getSystemDefaultPool(), datacompile::CreateContext::kShare);
  item.initFromData(*(*items)[0], &context);
  platform::gpu::testing::Image frame = drawFrame([&] { item.render(camera); });
  // The square's quarters, at the texels' centres.
  EXPECT_EQ(frame.at(12, 12), 0xFFFF0000u);
  // The square covers pixels 8 to 23, so its quarters meet at 16 and have their centres near 12
  // and 20.
  EXPECT_EQ(frame.at(20, 12), 0xFF00FF00u);
  EXPECT_EQ(frame.at(12, 20), 0xFF0000FFu);
  EXPECT_EQ(frame.at(20, 20), 0xFFFFFFFFu);
  // A pixel outside the square keeps the clear colour, which shows that the board did not fill the
  // whole target.
  EXPECT_EQ(frame.at(4, 4), kClear);
}

}  // namespace
}  // namespace meshc
