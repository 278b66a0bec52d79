#pragma once

#include <cstdint>

#include "gui/widget/widget.h"

namespace widget::gui {

// A colour bar for choosing a car colour: the hue spectrum, a saturation ramp
// towards the chosen hue, or a black-to-white lightness ramp, drawn straight
// through the polygon renderer in the 1280 x 720 design space.
class HslBarWidget : public Widget {
 public:
  enum Mode : std::int32_t { kHue = 0, kSaturation = 1, kLightness = 2 };

  HslBarWidget(WidgetProto* prototype, std::int32_t mode);
  ~HslBarWidget() override;

  void draw() override;
  // Only the hue is drawn from (the saturation ramp ends at it).
  void setColorHSL(float hue, float saturation, float lightness);

  std::int32_t mode() const { return mode_; }
  float hue() const { return hue_; }
  float saturation() const { return saturation_; }
  float lightness() const { return lightness_; }

 private:
  std::int32_t mode_;
  float hue_ = 0.0f;
  float saturation_ = 1.0f;
  float lightness_ = 0.5f;
};

}  // namespace widget::gui
