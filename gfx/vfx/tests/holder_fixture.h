/*
 * Supplies what holder tests need without files or graphics: effect records built in memory and a
 * particle manager whose renderer draws nothing. Records owns everything its results point to, so
 * it must outlive the manager's use of them. A test makes particle records first and passes their
 * pointers in when it builds an effect record.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx/particle/particle_system_manager.h"
#include "gfx/particle/renderer.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace vfxtest {

// Draws nothing: the holders' tests look at the systems, not their pictures.
class NoRenderer : public part::Renderer {
 public:
  // The buffer holds the full capacity of instances, so code that fills lockedMemory() has real
  // storage even though nothing is drawn.
  explicit NoRenderer(std::uint32_t capacity) : memory_(capacity * kInstanceSize), capacity_(capacity) {}
  void render(std::uint32_t, std::uint32_t, const gfx::Camera&, bool) override {}
  std::uint32_t getInstanceCount() const override { return count_; }
  gfx::Material* getMaterial() override { return nullptr; }
  void flip() override { count_ = 0; }
  void lock() override {}
  void unlock() override {}
  std::uint32_t getCapacity() const override { return capacity_; }
  std::uint8_t* lockedMemory() override { return memory_.data(); }
  void setInstanceCount(std::uint32_t n) override { count_ = n; }

 private:
  std::vector<std::uint8_t> memory_;
  std::uint32_t capacity_, count_ = 0;
};

// Effect records built in memory over native particle records.
class Records {
 public:
  // A particle record of the play mode whose emission lasts `duration` seconds.
  const part::AnimDirectionalParams* particles(std::int32_t playMode, float duration = 0.2f) {
    // Each record has its own allocation, so the pointer returned below stays valid as more are
    // made.
    auto& r = particles_.emplace_back(std::make_unique<parttest::Record>(2));
    r->params.playMode = playMode;
    r->params.duration = duration;
    r->params.lifetime = 0.1f;
    EXPECT_TRUE(r->params.buildCurveTable());
    return &r->params;
  }
  vfx::EffectsHolderData* record(const char* name, std::vector<const char*> attachments,
                                 std::vector<const part::AnimDirectionalParams*> items = {},
                                 const char* group = nullptr, const char* childGroup = nullptr) {
    // A deque does not move its elements when it grows at the end. The returned address, and the
    // pointers inside the data to its own entry, therefore survive later calls.
    Entry& e = entries_.emplace_back();
    e.name = name;
    for (const char* a : attachments) {
      vfx::EffectsHolderAttachment at{};
      // A name too long for the field is cut short but still terminated.
      std::snprintf(at.name, sizeof at.name, "%s", a);
      e.attachments.push_back(at);
    }
    for (const auto* p : items) e.handlers.push_back({const_cast<part::AnimDirectionalParams*>(p)});
    e.group = group ? group : "";
    e.childGroup = childGroup ? childGroup : "";
    e.data = {};
    // The pointers are taken only once the strings and vectors are complete, since growing a
    // vector could move its storage.
    e.data.name = e.name.data();
    e.data.attachmentCount = static_cast<std::uint32_t>(e.attachments.size());
    e.data.attachments = e.attachments.data();
    // No group is stored as a null pointer, which keeps it distinct from a group with an empty
    // name.
    e.data.groupName = group ? e.group.data() : nullptr;
    e.data.childGroupName = childGroup ? e.childGroup.data() : nullptr;
    // For an empty vector this pointer may or may not be null, so the count of 0 is what tells
    // that there are no items.
    e.data.particles = e.handlers.data();
    e.data.particleCount = static_cast<std::uint32_t>(e.handlers.size());
    return &e.data;
  }

 private:
  struct Entry {
    std::string name, group, childGroup;
    std::vector<vfx::EffectsHolderAttachment> attachments;
    std::vector<vfx::AnimDirectionalParamsHandler> handlers;
    vfx::EffectsHolderData data;
  };
  std::deque<std::unique_ptr<parttest::Record>> particles_;
  std::deque<Entry> entries_;
};

inline std::unique_ptr<part::ParticleSystemManager> quietParticles() {
  // The renderer's capacity repeats the manager's second argument, so the two should be changed
  // together.
  return std::make_unique<part::ParticleSystemManager>(64, 4096, 0, std::make_unique<NoRenderer>(4096));
}

}  // namespace vfxtest
