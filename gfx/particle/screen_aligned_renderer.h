#pragma once

#include <cstdint>

#include "gfx/device/device_lost_resource.h"
#include "gfx/particle/renderer.h"
#include "platform/gpu/device.h"

namespace gfx {
class Shader;
}

namespace part::win32 {

// Draws every particle instance as a camera-facing quad in one instanced
// call: stream 0 holds the quad's four corners, stream 1 the instances, in
// one of two instance buffers (the other may still be read by the last draw).
class ScreenAlignedRenderer : public Renderer, public gfx::win32::IDeviceLostResource {
 public:
  static constexpr const char* kShaderName = "ScreenAlignedParticle";

  // A null shader takes the one registered as "ScreenAlignedParticle".
  ScreenAlignedRenderer(std::uint32_t capacity, gfx::Shader* shader);
  ~ScreenAlignedRenderer() override;

  void render(std::uint32_t first, std::uint32_t count, const gfx::Camera& camera, bool flag) override;
  std::uint32_t getInstanceCount() const override { return instanceCount; }
  gfx::Material* getMaterial() override { return material; }
  void flip() override;
  void lock() override;
  void unlock() override;
  std::uint32_t getCapacity() const override { return capacity; }
  std::uint8_t* lockedMemory() override { return locked; }
  void setInstanceCount(std::uint32_t count) override { instanceCount = count; }

  int onDeviceLost() override;
  int onDeviceReset() override;

  platform::gpu::DeclarationHandle declaration;
  platform::gpu::BufferHandle instanceBuffers[2];
  std::int32_t current = 0;
  std::int32_t previous = 0;
  platform::gpu::BufferHandle cornerBuffer;
  platform::gpu::BufferHandle indexBuffer;
  std::uint8_t* locked = nullptr;
  std::uint32_t capacity;
  std::uint32_t instanceCount = 0;
  gfx::Shader* shader;
  gfx::Material* material = nullptr;
  std::uint32_t lockFlags = 0;

 private:
  void createResources();
  void releaseResources();
};

}  // namespace part::win32
