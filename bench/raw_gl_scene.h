/*
 * Links shader pairs and uploads textures and indexed meshes for a lit, shadowed scene. Both
 * vertex shaders take position at location 0, so one Mesh can be drawn with either the caster or
 * the lit program. Everything here needs a current context, including the destruction of a Mesh.
 */
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "gfx/tests/scene_frame.h"
#include "math/types/matrix44.h"
#include "raw_gl_context.h"

// The drawn-frame scene's programs and meshes in plain OpenGL 3.3: what the
// raw-GL peers of the frame benchmarks draw with.
namespace bench {

// Returns 0 when linking fails, which also covers a stage that did not compile. Deleting the
// attached shaders only marks them; GL frees them along with the program.
inline GLuint program(const char* vertex, const char* pixel) {
  GLuint p = glCreateProgram();
  GLuint vs = compileStage(GL_VERTEX_SHADER, vertex), ps = compileStage(GL_FRAGMENT_SHADER, pixel);
  glAttachShader(p, vs);
  glAttachShader(p, ps);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(ps);
  GLint linked = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &linked);
  return linked ? p : 0;
}

// Matrices are the engine's row-vector ones, sent as they lie: the programs multiply matrix * vector.
constexpr const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 worldViewProjection, world, worldShadow;
out vec3 vNormal; out vec2 vUv; out vec4 vShadow;
void main() {
  vNormal = (world * vec4(normal, 0.0)).xyz;
  vUv = uv;
  vShadow = worldShadow * vec4(position, 1.0);
  gl_Position = worldViewProjection * vec4(position, 1.0);
})";
// The sun vector points away from the light and must be of unit length, as only the normal is
// normalised. The bias lighting.y is scaled by w because textureProj divides by w: z = 1, w = 2
// and a bias of 0.01 compare at 0.49. lighting.x is the share of light that shadow cannot remove:
// 0.3 with lambert 0.5, fully lit, gives 0.3 + 0.7 * 0.5 = 0.65.
constexpr const char* kLitPs = R"(#version 330 core
in vec3 vNormal; in vec2 vUv; in vec4 vShadow;
uniform sampler2D diffuse;
uniform sampler2DShadow shadowMap;
uniform vec4 sun, lighting;
out vec4 colour;
void main() {
  vec4 base = texture(diffuse, vUv);
  float lambert = max(dot(normalize(vNormal), -sun.xyz), 0.0);
  float lit = textureProj(shadowMap, vec4(vShadow.xy, vShadow.z - lighting.y * vShadow.w, vShadow.w));
  colour = vec4(base.rgb * (lighting.x + (1.0 - lighting.x) * lambert * lit), base.a);
})";
constexpr const char* kCasterVs = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 worldViewProjection;
void main() { gl_Position = worldViewProjection * vec4(position, 1.0); })";
constexpr const char* kCasterPs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

inline math::Matrix44 times(const math::Matrix44& a, const math::Matrix44& b) {
  math::Matrix44 out;
  math::Matrix44::multiply(out, a, b);
  return out;
}

// Only one level is uploaded, so filter must be GL_NEAREST or GL_LINEAR. With GL's default unpack
// alignment of 4, rows of single-byte pixels must be padded: a width of 6 takes 8 bytes a row.
inline GLuint texture(GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels, GLint filter) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RED ? GL_R8 : GL_RGBA8, w, h, 0, format, type, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// A mesh of the scene's vertices in a buffer and vertex array of its own.
struct Mesh {
  GLuint array = 0, vertices = 0, indices = 0;
  GLsizei count = 0;
  explicit Mesh(const std::vector<gfx::testing::SceneFrame::Vertex>& v) {
    const std::vector<std::uint16_t> index = gfx::testing::SceneFrame::quadIndices(v.size());
    count = static_cast<GLsizei>(index.size());
    glGenVertexArrays(1, &array);
    // The vertex array records the index buffer binding and the attribute pointers, so it must be
    // bound before they are set; draw() then has to bind nothing else.
    glBindVertexArray(array);
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof v[0]), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index.size() * 2), index.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    const GLsizei stride = sizeof(gfx::testing::SceneFrame::Vertex);
    // The byte offsets must match the Vertex layout: three floats of position end at 12, three of
    // normal at 24, and two of texture coordinates follow.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
  }
  ~Mesh() {
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
    glDeleteVertexArrays(1, &array);
  }
  void draw() const {
    glBindVertexArray(array);
    // Indices are 16-bit, so a mesh can address at most 65536 vertices.
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
  }
};

}  // namespace bench
