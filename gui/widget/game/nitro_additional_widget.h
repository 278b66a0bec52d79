#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "gui/widget/widget.h"

namespace widget::gui {

// The nitro gauge: the texture named by the prototype's "textureName",
// stretched over the part of the widget's rectangle between two levels
// (0 the bottom edge, 1 the top), drawn additively twice.
class NitroAdditionalWidget : public Widget {
 public:
  static constexpr std::uint32_t kDefaultColor = 0xAAFFFFFF;
  // Blending on; colour and alpha each source x source alpha + destination.
  static constexpr std::uint32_t kAdditiveBlend = 0x440221;
  static constexpr std::int32_t kPasses = 2;

  // Loads the texture at once when it is not in memory yet.
  explicit NitroAdditionalWidget(WidgetProto* prototype);
  ~NitroAdditionalWidget() override;

  void draw() override;
  void setColor(std::uint32_t argb) { color_ = argb; }
  void setLowLevel(float level) { low_ = level; }
  void setHighLevel(float level) { high_ = level; }

  std::uint32_t color() const { return color_; }
  float lowLevel() const { return low_; }
  float highLevel() const { return high_; }
  const datamng::ExtPointerData& texture() const { return texture_; }

 private:
  std::uint32_t color_ = kDefaultColor;
  float low_ = 0.0f;
  float high_ = 1.0f;
  datamng::ExtPointerData texture_;
};

}  // namespace widget::gui
