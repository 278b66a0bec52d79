#pragma once

#include <cstdint>
#include <mutex>

#include "gfx/ornd/primitive.h"

namespace ornd {

class PrimitiveLive;
class TimedList;
using PrimitiveLiveList = cstl::ExclusiveBidirectionalList<PrimitiveLive, TimedList>;

// A primitive kept alive for a time (seconds); it owns the primitive.
class PrimitiveLive : public DummyBase, public PrimitiveLiveList::Item {
 public:
  explicit PrimitiveLive(Primitive* primitive) : DummyBase(false), primitive(primitive) {}
  explicit PrimitiveLive(StaticTag) : DummyBase(true) {}
  ~PrimitiveLive() override { deletePrimitive(primitive); }
  PrimitiveLive(const PrimitiveLive&) = delete;
  PrimitiveLive& operator=(const PrimitiveLive&) = delete;

  static PrimitiveLive* dummy();

  Primitive* primitive = nullptr;
  std::uint32_t flags = 0;
  float timeToLive = 0.0f;
};

class TimedList {
 public:
  TimedList() = default;
  // Destroys every entry with its primitive.
  ~TimedList();

  void append(PrimitiveLive* entry);
  // An entry whose flags share a bit with mask stays as it is; one whose time
  // is below zero goes, the others lose dt. So an entry survives the step
  // that takes its time to or past zero and goes at the next.
  void age(float dt, std::uint32_t mask);
  std::uint32_t size();

 private:
  PrimitiveLiveList list_;
  std::recursive_mutex lock_;
};

}  // namespace ornd
