#pragma once

#include <cstdint>

namespace gfx {
struct Camera;
class Material;
}  // namespace gfx

namespace part {

// What draws the particles' instances: the manager copies instances into
// its locked memory, then has it draw them in one call.
class Renderer {
 public:
  // Bytes of one instance.
  static constexpr std::uint32_t kInstanceSize = 32;

  virtual ~Renderer() = default;
  virtual void render(std::uint32_t first, std::uint32_t count, const gfx::Camera& camera, bool flag) = 0;
  virtual std::uint32_t getInstanceCount() const = 0;
  virtual gfx::Material* getMaterial() = 0;
  // After a frame that drew something, the other instance buffer; the count restarts.
  virtual void flip() = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  static const char* getTypeName() { return "part::Renderer"; }

  // Instances per buffer; the locked memory (null while unlocked), and the
  // count the manager raises as it copies.
  virtual std::uint32_t getCapacity() const = 0;
  virtual std::uint8_t* lockedMemory() = 0;
  virtual void setInstanceCount(std::uint32_t count) = 0;
};

}  // namespace part
