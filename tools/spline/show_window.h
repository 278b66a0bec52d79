#pragma once

#include <functional>
#include <string>

#include "platform/ui/ui.h"

namespace curve {
struct Curve;
}

namespace spline_tool {

// The window of "spline show": the viewer over a Save button. Its title says
// whether the curve as shown is saved; closing with changes not saved asks
// first. The file is written by save, which answers whether it was.
class ShowWindow : public platform::ui::Sink {
 public:
  using Save = std::function<bool(const curve::Curve*)>;

  ShowWindow(const curve::Curve* c, const std::string& fileName, int width, int height, Save save);
  ~ShowWindow() override;
  ShowWindow(const ShowWindow&) = delete;
  ShowWindow& operator=(const ShowWindow&) = delete;

  bool made() const { return viewer_ != 0; }
  platform::ui::Widget dialog() const { return dialog_; }
  platform::ui::Widget viewer() const { return viewer_; }
  // Runs the window until it is closed.
  void run();

  bool onEvent(platform::ui::Widget self, platform::ui::Event& e) override;

  static constexpr int kSaveId = 1;
  static constexpr int kButtonRow = 36;

 private:
  bool saveCurve();
  void showTitle();

  platform::ui::Widget dialog_ = 0;
  platform::ui::Widget viewer_ = 0;
  std::string fileName_;
  Save save_;
  bool changed_ = false;
  bool saveFailed_ = false;
  bool saved_ = false;
};

}  // namespace spline_tool
