/*
 * Shows a curve in a resizable dialog, lets the user edit it in the embedded viewer and saves it
 * through a callback. The constructor builds the widgets and registers the object as the dialog's
 * event sink; the modal run then drives onEvent. Edits, the Save button and closing all meet in
 * three flags, from which showTitle derives the title's suffix. Closing with unsaved edits may
 * pass through saveCurve before the modal run ends.
 */
#include "tools/spline/show_window.h"

#include "math/curve/curve.h"
#include "setup/toolkit/spline_viewer.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace spline_tool {

namespace ui = platform::ui;

namespace {

constexpr char kTitle[] = "Spline";
constexpr int kViewerId = 100;
// messageBox's answers.
constexpr int kYes = 6, kNo = 7;

// What the viewer tells its parent after the user changed the curve.
bool isEdit(const ui::Event& e) {
  if (e.type != ui::EventType::User || e.message != wcc::SVM_NOTIFY || !e.lParam) return false;
  const auto* n = reinterpret_cast<const wcc::SPLINE_NOTIFY*>(e.lParam);
  return n->code == wcc::kNotifyChanged || n->code == wcc::kNotifyKeys;
}

}  // namespace

ShowWindow::ShowWindow(const curve::Curve* c, const std::string& fileName, int width, int height, Save save)
    : fileName_(fileName), save_(std::move(save)) {
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  // For a height of 150 the dialog is 186 high and the button spans 156 to 180, leaving 6 units
  // above and below it.
  spec.rect = ui::Rect{0, 0, width, height + kButtonRow};
  spec.text = kTitle;
  spec.flags = ui::kResizable;
  dialog_ = ui::create(spec);
  if (!dialog_) return;
  wcc::RECT r{0, 0, width, height};
  viewer_ = wcc::CreateSplineViewer(wcc::WS_VISIBLE, dialog_, kViewerId, &r, 0);
  if (!viewer_) return;
  wcc::SplineViewerSetCurve(viewer_, c, false);
  ui::CreateSpec button;
  button.kind = ui::Kind::Button;
  button.parent = dialog_;
  button.rect = ui::Rect{8, height + 6, 88, height + 30};
  button.text = "Save";
  button.id = kSaveId;
  ui::create(button);
  // Registered last, so a notification sent while the viewer is being filled cannot mark the curve
  // changed.
  ui::setSink(dialog_, this);
}

ShowWindow::~ShowWindow() {
  if (!dialog_) return;
  ui::setSink(dialog_, nullptr);
  ui::destroy(dialog_);
}

void ShowWindow::run() {
  if (made()) ui::runModal(dialog_);
}

bool ShowWindow::saveCurve() {
  // The curve obtained here is this method's to destroy, and save_ only borrows it. A null curve
  // counts as a failed save.
  curve::Curve* c = wcc::SplineViewerGetCurve(viewer_);
  bool saved = c && save_(c);
  curve::destroy(c);
  saved_ = saved;
  saveFailed_ = !saved;
  if (saved) changed_ = false;
  showTitle();
  return saved;
}

void ShowWindow::showTitle() {
  std::string title = kTitle;
  // saved_ stays true when an edit follows a save, so changed_ has to be tested before it.
  if (saveFailed_ || changed_)
    title += " (not saved)";
  else if (saved_)
    title += " (saved)";
  ui::setText(dialog_, title);
}

bool ShowWindow::onEvent(ui::Widget self, ui::Event& e) {
  if (isEdit(e)) {
    changed_ = true;
    saveFailed_ = false;
    showTitle();
    return false;
  }
  if (e.type == ui::EventType::Close) {
    if (changed_) {
      int answer = ui::messageBox(self, "Save the changes to " + fileName_ + "?", kTitle, ui::Buttons::YesNoCancel,
                                  ui::StockIcon::Question, false);
      // A failed save keeps the window, and the changes, open.
      if ((answer != kYes && answer != kNo) || (answer == kYes && !saveCurve())) return true;
    }
    ui::endModal(self, 0);
    return true;
  }
  if (e.type != ui::EventType::Command || e.id != kSaveId) return false;
  saveCurve();
  return true;
}

}  // namespace spline_tool
