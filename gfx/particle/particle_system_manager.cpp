/*
 * Owns the particle systems, their shared store and the renderer, and takes them through a frame.
 * beginFrame has to come first, as it switches the store's buffers; update then advances the
 * systems and notes the finished ones, and render turns visible particles into instances, sorts
 * them across all systems by distance and copies them to the renderer in that order. Sorting works
 * on small records that index the staging array, so the instances themselves are moved once.
 */
#include "gfx/particle/particle_system_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/renderer.h"
#include "gfx/particle/screen_aligned_renderer.h"

namespace part {

namespace {

// Sorts behind every instance farther than the smallest normal float.
constexpr std::uint32_t kPaddingKey = 0x00800000;

std::uint32_t deviceFrame() {
  return gfx::system::RenderDevice::exists() ? gfx::system::RenderDevice::get()->getFrameCount() : 0;
}

}  // namespace

ParticleSystemManager::ParticleSystemManager(std::uint32_t systemCapacity, std::uint32_t particleCapacity,
                                             std::uint32_t instanceCapacity)
    : ParticleSystemManager(systemCapacity, particleCapacity, instanceCapacity,
                            std::make_unique<win32::ScreenAlignedRenderer>(
                                instanceCapacity ? instanceCapacity : particleCapacity, nullptr)) {}

// The system capacity is rounded up to a multiple of 16, so 20 becomes 32. An instance capacity of
// 0 takes the particle capacity. The extra sort records take the padding that render adds.
ParticleSystemManager::ParticleSystemManager(std::uint32_t systemCapacity, std::uint32_t particleCapacity,
                                             std::uint32_t instanceCapacity, std::unique_ptr<Renderer> renderer)
    : renderer_(std::move(renderer)),
      vertexBuffer_(particleCapacity),
      systemCapacity_((systemCapacity + 15) / 16 * 16),
      particleCapacity_(particleCapacity),
      instanceCapacity_(instanceCapacity ? instanceCapacity : particleCapacity) {
  systems_.reserve(systemCapacity_);
  finished_.reserve(systemCapacity_ + 4);
  // Left unwritten: a frame reads only what it wrote, and untouched pages stay out of memory.
  sortRecords_ = std::make_unique_for_overwrite<SortRecord[]>(std::size_t{instanceCapacity_} + 8);
  sortScratch_ = std::make_unique_for_overwrite<SortRecord[]>(std::size_t{instanceCapacity_} + 8);
  staging_ = std::make_unique_for_overwrite<ParticleInstance[]>(std::size_t{instanceCapacity_} + 4);
  frameNumber_ = deviceFrame() - 1;
}

// The systems are held as raw pointers and belong to the manager, so they are deleted here, before
// the store that they point into is released.
ParticleSystemManager::~ParticleSystemManager() {
  renderer_.reset();
  for (ParticleSystem* s : systems_) delete s;
  systems_.clear();
  vertexBuffer_.release();
}

AnimDirectionalParticleSystem* ParticleSystemManager::createAnimDirectionalSystem(
    std::uint32_t maxParticles, const AnimDirectionalParams* params, gfx::SceneNode* emitter,
    const EmitterShape* shape, std::uint32_t layerMask) {
  if (systems_.size() >= systemCapacity_ || !params) return nullptr;
  auto* s = new (std::nothrow)
      AnimDirectionalParticleSystem(&vertexBuffer_, maxParticles, params, emitter, renderer_.get(), shape);
  if (!s) return nullptr;
  s->layerMask = layerMask;
  // The index is the system's place in systems_; destroySystem finds and checks the system by it.
  s->registryIndex = static_cast<std::int32_t>(systems_.size());
  systems_.push_back(s);
  return s;
}

// Fills the gap with the last system: destroying A in A, B, C leaves C, B, with C's index now 0. A
// system that is not registered here is left alone, but its index is read first, so the pointer
// must be null or to a living system.
void ParticleSystemManager::destroySystem(ParticleSystem* system) {
  if (!system || system->registryIndex < 0 || static_cast<std::size_t>(system->registryIndex) >= systems_.size() ||
      systems_[static_cast<std::size_t>(system->registryIndex)] != system)
    return;
  auto index = static_cast<std::size_t>(system->registryIndex);
  ParticleSystem* moved = systems_.back();
  systems_[index] = moved;
  moved->registryIndex = static_cast<std::int32_t>(index);
  systems_.pop_back();
  // Nulled in place, not erased, so update does not report a deleted system and its loop over
  // finished_ stays valid when a listener destroys one.
  std::replace(finished_.begin(), finished_.end(), system, static_cast<ParticleSystem*>(nullptr));
  system->registryIndex = -1;
  delete system;
}

void ParticleSystemManager::beginFrame() {
  frameNumber_ = deviceFrame();
  vertexBuffer_.swap();
  // render adds to the running count, so several views in a frame are summed before this hands the
  // total on.
  instancesLastFrame_ = instancesThisFrame_;
  instancesThisFrame_ = 0;
}

void ParticleSystemManager::update(float step, std::uint32_t layerMask) {
  // Systems that finished in the previous update are reported now, before the new round. One that
  // is neither destroyed nor restarted is listed again each time.
  for (ParticleSystem* s : finished_)
    if (s)
      for (FinishedListener listener : listeners_) listener(s);
  finished_.clear();
  for (ParticleSystem* s : systems_)
    if (!s->update(step, layerMask)) finished_.push_back(s);
  while (finished_.size() % 4) finished_.push_back(nullptr);
}

void ParticleSystemManager::render(const gfx::Camera& camera, std::uint32_t layerMask) {
  if (gfx::win32::DeviceLostHandler::isDeviceLost() || !renderer_) return;
  std::uint32_t total = 0;
  for (ParticleSystem* base : systems_) {
    auto* s = static_cast<AnimDirectionalParticleSystem*>(base);
    if (!s->particleCount || !(s->layerMask & layerMask)) continue;
    // total serves as the base, so the record indices point into the staging array as a whole and
    // not into one system's part.
    total += generateInstances(*s, camera, total, instanceCapacity_ - total, sortRecords_.get() + total,
                               staging_.get() + total);
  }
  if (total == 0) return;
  // radixSort needs a multiple of 4: 5 instances are padded to 8 records. The copy below reads
  // only the first total records, which is why the padding has to sort last.
  std::uint32_t padded = (total + 3) / 4 * 4;
  for (std::uint32_t i = total; i < padded; ++i) sortRecords_[i] = {0, kPaddingKey, 0, 0};
  radixSort(sortRecords_.get(), sortScratch_.get(), padded);
  renderer_->flip();
  renderer_->lock();
  std::uint8_t* memory = renderer_->lockedMemory();
  // Copying goes on behind the instances the renderer already counts and stops at its capacity. As
  // the farthest come first, the nearest are the ones left out.
  std::uint32_t copied = renderer_->getInstanceCount();
  for (std::uint32_t i = 0; i < total && memory; ++i) {
    if (gfx::win32::DeviceLostHandler::isDeviceLost() || copied + 1 > renderer_->getCapacity()) break;
    std::memcpy(memory + std::size_t{copied} * Renderer::kInstanceSize, &staging_[sortRecords_[i].index],
                Renderer::kInstanceSize);
    ++copied;
  }
  renderer_->setInstanceCount(copied);
  // Unlocked with the new count set, before the draw reads the instances.
  renderer_->unlock();
  renderer_->render(0, renderer_->getInstanceCount(), camera, true);
  instancesThisFrame_ += renderer_->getInstanceCount();
}

ParticleSystemManager::Statistics ParticleSystemManager::statistics() const {
  // Used particles are the capacity less the free records, so the figure covers what has been
  // written to the current buffer so far.
  return {static_cast<std::uint32_t>(systems_.size()), particleCapacity_ - vertexBuffer_.freeRecords(),
          particleCapacity_, systemCapacity_, instanceCapacity_, instancesLastFrame_};
}

}  // namespace part
