/*
 * Times frames in which each draw uses a different shader from the one before, giving CPU time per
 * draw. Two benchmarks share the draw count, the vertex data and the counter helper. The first
 * brings up window, device, render state, materials and shaders in that order, draws through them
 * and takes them down in reverse. The second sets up raw OpenGL and keeps its constants in one
 * uniform buffer read by all eight programs. In both, setup stays outside the timed loop, while
 * presenting the frame is inside it.
 */
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raw_gl_context.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/hw_shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "platform/window/window.h"

// Program switches: 10 000 draws a frame cycling through 8 shaders, each draw
// with its camera, object and material constants, through HWShader and the
// device; beside it the same switches and constant uploads issued straight to
// OpenGL (glUseProgram, glBufferSubData) in a context of its own.
namespace {

namespace gpu = platform::gpu;

constexpr int kDrawsPerFrame = 10000;
// Consecutive draws never share a shader, even across frames: draw 9999 uses 9999 % 8 = 7 and the
// next frame starts again at 0.
constexpr int kShaders = 8;
constexpr int kSize = 64;

// Built-in shaders with camera, object or material constants between them.
constexpr const char* kNames[kShaders] = {"PolyRenderer", "LineRenderer", "FastHUDRenderer", "Billboard",
                                          "DynObjColor",  "DynObjTex",    "DynObjColorWorld", "glassCarShader"};

// 28 bytes: position at 0, colour at 16, texture coordinates at 20. The offsets in the vertex
// declaration below are written by hand and must follow any change here.
struct Vertex {
  float x, y, z, w;
  std::uint32_t argb;
  float u, v;
};
// A triangle of no area: the draw takes the program and constants but paints nothing.
constexpr Vertex kTriangle[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}};

// The rate flags multiply the draws by the iterations and divide by the CPU time; the inversion
// turns that into seconds per draw. A frame of 5 ms of CPU time reads 5 ms / 10000 = 500 ns.
void perDrawCounter(benchmark::State& state) {
  state.counters["cpu_per_draw"] =
      benchmark::Counter(kDrawsPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ProgramSwitchesThroughHWShader(benchmark::State& state) {
  // Must come before the window is made, because SDL picks its video driver when video starts. The
  // 1 overrides a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!platform::window::createMainWindow("bench", kSize, kSize) ||
      !cstl::Singleton<gfx::system::RenderDevice>::create(gpu::createGlSystem()) ||
      !gfx::system::RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()})) {
    state.SkipWithError("no device");
    return;
  }
  gpu::Device* device = gfx::system::RenderDevice::get()->device;
  gfx::RenderState::create(device);
  gfx::MaterialSystem::create();
  gfx::ShaderManager::create();
  gfx::ShaderManager::get()->registerBuiltinShaders();
  {
    gfx::HWShader* shaders[kShaders];
    // Held in the inner block so that the materials are deleted before the managers below are
    // destroyed. The shader pointers come from the manager and are not deleted here.
    std::unique_ptr<gfx::Material> materials[kShaders];
    for (int i = 0; i < kShaders; ++i) {
      shaders[i] = static_cast<gfx::HWShader*>(gfx::ShaderManager::get()->findShader(kNames[i]));
      if (!shaders[i]) {
        state.SkipWithError("a built-in shader is missing");
        return;
      }
      materials[i].reset(shaders[i]->createMaterial());
    }
    const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT4, 0, gpu::DECLUSAGE_POSITION, 0},
                                           {0, 16, gpu::DECLTYPE_COLOR, 0, gpu::DECLUSAGE_COLOR, 0},
                                           {0, 20, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_TEXCOORD, 0},
                                           gpu::kDeclEnd};
    gpu::DeclarationHandle declaration;
    device->createVertexDeclaration(elements, &declaration);
    gpu::BufferHandle buffer;
    device->createVertexBuffer(sizeof kTriangle, 0, gpu::POOL_MANAGED, &buffer);
    void* data = nullptr;
    device->lock(buffer, 0, 0, &data, 0);
    std::memcpy(data, kTriangle, sizeof kTriangle);
    device->unlock(buffer);
    gfx::setVertexDeclaration(declaration);
    device->setStreamSource(0, buffer, 0, sizeof(Vertex));

    gfx::Camera camera;
    gfx::SceneNode node;
    // Read after setup, so the calls that made the buffer and declaration stay out of the
    // per-frame average.
    std::uint64_t calls = device->callsIssued();
    for (auto _ : state) {
      for (int i = 0; i < kDrawsPerFrame; ++i) {
        int s = i % kShaders;
        shaders[s]->setCameraConstants(camera, 0);
        shaders[s]->setObjectConstants(node, camera, 0);
        shaders[s]->applyMaterial(*materials[s], 0);
        device->drawPrimitive(gpu::PT_TRIANGLELIST, 0, 1);
      }
      device->present();
    }
    perDrawCounter(state);
    state.counters["gl_calls_per_frame"] =
        static_cast<double>(device->callsIssued() - calls) / static_cast<double>(state.iterations());
    device->release(buffer);
    device->release(declaration);
  }
  gfx::ShaderManager::destroy();
  gfx::MaterialSystem::destroy();
  gfx::RenderState::destroy();
  gfx::system::RenderDevice::destroy();
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
}
BENCHMARK(BM_ProgramSwitchesThroughHWShader)->Unit(benchmark::kMillisecond);

// The peer: eight programs reading one block of registers; every draw binds
// its program, uploads its camera, object and material registers and draws.
void BM_ProgramSwitchesStraightToGl(benchmark::State& state) {
  bench::RawGlContext gl(kSize);
  if (!gl.ok()) {
    state.SkipWithError("no context");
    return;
  }
  GLuint programs[kShaders];
  for (int i = 0; i < kShaders; ++i) {
    programs[i] = glCreateProgram();
    // The product takes the dot product of p with each register, so c[0] to c[3] act as matrix
    // rows. The added register runs from c[4] to c[11], which makes the eight sources differ; it
    // shifts all three vertices alike, so the triangle keeps its zero area.
    std::string vertex = "#version 330 core\nlayout(std140) uniform R { vec4 c[16]; };\n"
                         "layout(location = 0) in vec4 p;\n"
                         "void main() { gl_Position = p * mat4(c[0], c[1], c[2], c[3]) + c[" +
                         std::to_string(4 + i) + "]; }\n";
    glAttachShader(programs[i], bench::compileStage(GL_VERTEX_SHADER, vertex.c_str()));
    glAttachShader(programs[i], bench::compileStage(GL_FRAGMENT_SHADER, "#version 330 core\nlayout(std140) uniform R { vec4 c[16]; };\n"
                                                            "out vec4 o;\nvoid main() { o = c[12]; }\n"));
    glLinkProgram(programs[i]);
    // The block index exists only after linking. Binding point 0 is where the buffer is attached
    // below.
    glUniformBlockBinding(programs[i], glGetUniformBlockIndex(programs[i], "R"), 0);
  }
  GLuint ubo = 0, vao = 0, vbo = 0;
  glGenBuffers(1, &ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, 16 * 16, nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_STATIC_DRAW);
  // Records the buffer bound at this moment into the bound vertex array, so both binds have to
  // come first. The 28-byte stride steps over colour and texture coordinates, which these programs
  // do not read.
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(0);
  // A camera matrix, an object matrix and a material colour: what a draw above sends.
  float registers[16][4] = {};
  for (int i = 0; i < 4; ++i) registers[i][i] = 1.0f;

  for (auto _ : state) {
    for (int i = 0; i < kDrawsPerFrame; ++i) {
      glUseProgram(programs[i % kShaders]);
      // Byte offsets are register number times 16: camera 0 to 63, object 64 to 127, material 192
      // to 207. With the program bind and the draw that is five GL calls a draw, 50000 a frame, to
      // set beside gl_calls_per_frame above.
      glBufferSubData(GL_UNIFORM_BUFFER, 0, 4 * 16, registers[0]);          // camera
      glBufferSubData(GL_UNIFORM_BUFFER, 4 * 16, 4 * 16, registers[4]);     // object
      glBufferSubData(GL_UNIFORM_BUFFER, 12 * 16, 16, registers[12]);       // material
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    SDL_GL_SwapWindow(gl.window());
  }
  perDrawCounter(state);
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ubo);
  glDeleteVertexArrays(1, &vao);
  for (GLuint p : programs) glDeleteProgram(p);
}
BENCHMARK(BM_ProgramSwitchesStraightToGl)->Unit(benchmark::kMillisecond);

}  // namespace
