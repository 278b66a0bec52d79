#pragma once

#include <cstdint>

#include "app/ornp/sorted_handler.h"

namespace gprj {

class HDL_RENDER_SCN;
class HDL_RENDER_SCN_COLLECTION;

using RenderScnList = ornp::SortedExclusiveBidirectionalList<HDL_RENDER_SCN, HDL_RENDER_SCN_COLLECTION>;

// Called by the frame renderer after the 3D views, in ascending order key (the
// GUI draws here). Handlers join the one global collection; one built while
// it does not exist stays out for its whole life.
class HDL_RENDER_SCN : public ornp::detail::SortedHandler<HDL_RENDER_SCN, HDL_RENDER_SCN_COLLECTION> {
 public:
  explicit HDL_RENDER_SCN(std::uint32_t order);
  virtual ~HDL_RENDER_SCN();

  virtual void OnRenderScene(std::int32_t arg);
};

// The global collection is the sorted list itself.
class HDL_RENDER_SCN_COLLECTION : public RenderScnList {
 public:
  void RenderScene(std::int32_t arg);
};

HDL_RENDER_SCN_COLLECTION* getRenderScnCollection();
bool createRenderScnCollection();
void destroyRenderScnCollection();

}  // namespace gprj
