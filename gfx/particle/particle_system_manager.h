#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/particle/particle_instances.h"
#include "gfx/particle/particle_store.h"

namespace gfx {
struct Camera;
struct SceneNode;
}  // namespace gfx

namespace part {

struct AnimDirectionalParams;
class AnimDirectionalParticleSystem;
class EmitterShape;
class ParticleSystem;
class Renderer;

// Owns every particle system, the shared store and the one renderer. Each
// frame: beginFrame, update, then render for the view, which turns the
// visible particles of all systems into instances, sorts them farthest first
// and draws them in one call. Nothing is allocated per frame.
class ParticleSystemManager {
 public:
  using FinishedListener = void (*)(ParticleSystem* system);
  struct Statistics {
    std::uint32_t systems, particlesInUse, particleCapacity, systemCapacity, instanceCapacity, instancesLastFrame;
  };

  // The game's: 4,096 systems, 50,000 particles, as many instances.
  ParticleSystemManager(std::uint32_t systemCapacity, std::uint32_t particleCapacity,
                        std::uint32_t instanceCapacity);
  // Draws through the given renderer (made for instanceCapacity instances)
  // in place of the screen-aligned one.
  ParticleSystemManager(std::uint32_t systemCapacity, std::uint32_t particleCapacity, std::uint32_t instanceCapacity,
                        std::unique_ptr<Renderer> renderer);
  ~ParticleSystemManager();
  ParticleSystemManager(const ParticleSystemManager&) = delete;
  ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

  // Null, nothing made, when the registry is full (a system nobody updates
  // or frees would be no use) or memory runs out.
  AnimDirectionalParticleSystem* createAnimDirectionalSystem(std::uint32_t maxParticles,
                                                             const AnimDirectionalParams* params,
                                                             gfx::SceneNode* emitter, const EmitterShape* shape,
                                                             std::uint32_t layerMask);
  void destroySystem(ParticleSystem* system);
  void beginFrame();
  void update(float step, std::uint32_t layerMask);
  void render(const gfx::Camera& camera, std::uint32_t layerMask);
  Statistics statistics() const;
  void addFinishedListener(FinishedListener listener) { listeners_.push_back(listener); }

  Renderer* renderer() const { return renderer_.get(); }
  ParticleVertexBuffer& store() { return vertexBuffer_; }
  std::uint32_t systemCount() const { return static_cast<std::uint32_t>(systems_.size()); }
  ParticleSystem* systemAt(std::uint32_t i) const { return systems_[i]; }
  std::uint32_t instancesThisFrame() const { return instancesThisFrame_; }

 private:
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SortRecord[]> sortRecords_, sortScratch_;
  std::unique_ptr<ParticleInstance[]> staging_;
  ParticleVertexBuffer vertexBuffer_;
  std::vector<ParticleSystem*> systems_;
  std::uint32_t systemCapacity_;
  std::uint32_t particleCapacity_;
  std::uint32_t instanceCapacity_;
  std::uint32_t instancesLastFrame_ = 0;
  std::uint32_t instancesThisFrame_ = 0;
  std::uint32_t frameNumber_ = 0;
  std::vector<ParticleSystem*> finished_;  // padded with nulls to a multiple of 4
  std::vector<FinishedListener> listeners_;
};

}  // namespace part
