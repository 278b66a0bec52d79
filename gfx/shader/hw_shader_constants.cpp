// The camera and object constants of a pass, as its binding table lists them.
#include "gfx/device/device_wrappers.h"
#include "gfx/material/material_system.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/binding_table.h"
#include "gfx/shader/hw_shader.h"
#include "gfx/state/render_state.h"
#include "math/types/matrix44.h"

namespace gfx {

namespace {

using math::Matrix44;
using math::Vector4;

// The shadow map's sampler: linear filters, point mips, border addressing.
constexpr SamplerState kShadowMapSampler = 0x485201;

// A matrix has four rows, so a larger count would read past it: 6 sends four registers, 3 sends
// the first three rows. The table check clamps in the same way, and the two must agree.
std::uint32_t matrixCount(const binding::ListEntry& e) {
  return e.count < binding::kMaxListedCount ? e.count : binding::kMaxListedCount;
}

// Returns a new matrix, so a caller may write m = affine(m) without reading a matrix that is being
// overwritten.
Matrix44 affine(const Matrix44& m) {
  Matrix44 out;
  Matrix44::toAffine(out, m);
  return out;
}

// Made affine before the inversion and again after it, so neither the input's last column nor
// rounding in the inverse gets through to the shader.
Matrix44 inverseOfAffine(const Matrix44& world) {
  Matrix44 out;
  Matrix44::inverse(out, affine(world));
  return affine(out);
}

// Sets w to 1 whatever the vector held, so that a matrix's translation applies to it as to a
// position.
Vector4 point(const Vector4& v) { return {v.x, v.y, v.z, 1.0f}; }

// Count is in registers of four floats, so values must point to at least 4 * count floats.
void send(bool pixel, std::uint32_t first, const float* values, std::uint32_t count) {
  if (pixel)
    win32::setPixelShaderConstantsF(first, values, count);
  else
    win32::setVertexShaderConstantsF(first, values, count);
}

}  // namespace

// Walks the camera list of the pass and sends each value to the vertex or pixel stage its kind
// selects. Without a material system the time is 0, the shadow map a default handle and the shadow
// matrix a default-constructed one, so listed registers are still written. A pass that is not
// present sends nothing.
void HWShader::setCameraConstants(const Camera& camera, std::uint32_t pass) {
  const HWShaderPassData* p = presentPass(pass);
  if (!p) return;
  const MaterialSystem* globals = MaterialSystem::get();
  Matrix44 shadow = globals ? globals->getShadowMatrix() : Matrix44{};
  binding::View table(p->bindings, p->bindingSize);
  for (std::uint32_t i = 0; i < table.cameraCount(); ++i) {
    binding::ListEntry e = table.camera(i);
    // Handled ahead of the constants, because here the entry's register is a sampler unit and no
    // float register is written.
    if (e.kind == binding::kShadowMap) {
      win32::setTexture(e.first, globals ? globals->getShadowMap() : platform::gpu::TextureHandle{});
      if (RenderState* rs = RenderState::get()) rs->setSampler(e.first, kShadowMapSampler);
      continue;
    }
    // Kinds without a meaning are passed over, not refused; the table check lets them through for
    // the same reason.
    if (e.kind == 7 || e.kind > binding::kShadowMap) continue;
    bool pixel = e.kind >= binding::kPixelKinds;
    std::uint32_t count = matrixCount(e);
    Matrix44 m;
    // Pixel kinds repeat the vertex kinds eight higher: 3 sends the view matrix to the vertex
    // stage, 11 sends it to the pixel stage. The two matrices with a projection are sent as they
    // are, while the camera and view matrices go through affine().
    switch (pixel ? e.kind - binding::kPixelKinds : e.kind) {
      case binding::kProjection: m = camera.projection; break;
      case binding::kViewProjection: m = camera.viewProjection; break;
      case binding::kCameraToWorld: m = affine(camera.cameraToWorld); break;
      case binding::kView: m = affine(camera.view); break;
      case binding::kEyePosition:
        // Sends the four floats starting at x as one register and ignores the listed count. It
        // must stay at one, since the table check reserves no more for this kind.
        send(pixel, e.first, &camera.position.x, 1);
        continue;
      case binding::kTime: {
        // Time is in x; the other three components are filled with zero because a register is sent
        // whole.
        const float time[4] = {globals ? globals->getTime() : 0.0f, 0.0f, 0.0f, 0.0f};
        send(pixel, e.first, time, 1);
        continue;
      }
      case binding::kShadowMatrix: m = shadow; break;
      default: continue;
    }
    send(pixel, e.first, &m.m[0][0], count);
  }
}

// Object constants go to the vertex stage alone. Each entry's matrix is worked out anew from the
// node's world matrix, so a table listing several inverse kinds inverts once for each.
void HWShader::setObjectConstants(const SceneNode& node, const Camera& camera, std::uint32_t pass) {
  const HWShaderPassData* p = presentPass(pass);
  if (!p) return;
  const Matrix44& world = node.world;
  binding::View table(p->bindings, p->bindingSize);
  for (std::uint32_t i = 0; i < table.objectCount(); ++i) {
    binding::ListEntry e = table.object(i);
    std::uint32_t count = matrixCount(e);
    Matrix44 m;
    switch (e.kind) {
      case binding::kWorld: m = affine(world); break;
      case binding::kWorldInverse: m = inverseOfAffine(world); break;
      case binding::kWorldViewProjection: Matrix44::multiplyAffine(m, world, camera.viewProjection); break;
      // Takes the camera position back into the object's own space with the inverse world matrix,
      // then sends one register whatever count is listed.
      case binding::kEyeInObject: {
        Vector4 eye;
        Matrix44::transformVector4(eye, point(camera.position), inverseOfAffine(world));
        win32::setVertexShaderConstantsF(e.first, &eye.x, 1);
        continue;
      }
      case binding::kWorldView:
        Matrix44::multiplyAffine(m, world, camera.view);
        m = affine(m);
        break;
      // Normals need the transposed inverse to stay perpendicular under uneven scaling: where x is
      // stretched by 2, a normal's x is scaled by 1/2. Just the 3x3 part is transposed, as
      // translation does not apply to directions.
      case binding::kWorldInverseTranspose: {
        Matrix44 inverse = inverseOfAffine(world);
        Matrix44::transpose3x3(m, inverse);
        m = affine(m);
        break;
      }
      case binding::kWorldShadow: {
        const MaterialSystem* globals = MaterialSystem::get();
        Matrix44::multiplyAffine(m, world, globals ? globals->getShadowMatrix() : Matrix44{});
        break;
      }
      // Kinds from kObjectKinds up are skipped, matching the table check, which accepts them
      // without looking at their registers.
      default: continue;
    }
    win32::setVertexShaderConstantsF(e.first, &m.m[0][0], count);
  }
}

}  // namespace gfx
