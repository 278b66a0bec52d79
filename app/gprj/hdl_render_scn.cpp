/*
 * Passes each scene-render call, with its argument unchanged, to the joined handlers. A handler
 * joins in its constructor and leaves in its destructor, so createRenderScnCollection has to run
 * before the first handler that is meant to draw is built.
 */
#include "app/gprj/hdl_render_scn.h"

#include "app/ornp/global_collection.h"

namespace gprj {

namespace {
HDL_RENDER_SCN_COLLECTION* gCollection = nullptr;
}

HDL_RENDER_SCN::HDL_RENDER_SCN(std::uint32_t order) : SortedHandler(order) { join(this, gCollection); }

HDL_RENDER_SCN::~HDL_RENDER_SCN() { leave(this, gCollection); }

void HDL_RENDER_SCN::OnRenderScene(std::int32_t) {}

void HDL_RENDER_SCN_COLLECTION::RenderScene(std::int32_t arg) {
  ornp::detail::walk(*this, [&](HDL_RENDER_SCN* h) { h->OnRenderScene(arg); });
}

HDL_RENDER_SCN_COLLECTION* getRenderScnCollection() { return gCollection; }
bool createRenderScnCollection() { return ornp::detail::createGlobal(gCollection); }
void destroyRenderScnCollection() { ornp::detail::destroyGlobal(gCollection); }

}  // namespace gprj
