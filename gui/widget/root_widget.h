#pragma once

#include <cstdint>

#include "app/gprj/hdl_render_scn.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/bidirectional_list.h"
#include "gui/widget/widget.h"

namespace widget::gui {

struct WidgetConnection;

// The top of a tree whose prototype is a main window: it hooks the tree into
// the frame. Its timer step feeds the queued input and the frame time down,
// its scene-render step lays out and draws, and it registers its prototype's
// connections, under full path names, with the signal dispatcher.
class RootWidget : public Widget, public gprj::HDL_RENDER_SCN, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kOrder = 500;

  explicit RootWidget(WidgetProto* prototype);
  ~RootWidget() override;

  // Both the widget's and the timer handler's.
  void OnTimer(float dt) override;
  void OnRenderScene(std::int32_t pass) override;
  void renderLayer(const RenderLayerFilter& filter, std::int32_t z) override;
  // The tree below draws in full-screen normalised coordinates.
  void draw() override;

  // Every root, in creation order.
  static RootWidget* firstRoot();
  RootWidget* nextRoot() const { return nextRoot_; }
  static void renderAllRootLayers(const RenderLayerFilter& filter);

  const cstl::BidirectionalList<WidgetConnection*>& registrations() const { return registrations_; }

 private:
  void layoutTree();
  void registerConnections();

  RootWidget* prevRoot_ = nullptr;
  RootWidget* nextRoot_ = nullptr;
  cstl::BidirectionalList<WidgetConnection*> registrations_;  // owned
};

}  // namespace widget::gui
