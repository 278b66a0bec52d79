// Runs under xvfb-run: the spline viewer in a real GTK window, driven by
// synthesized pointer events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/ui/gtk_native.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace {

using namespace wcc;
namespace ui = platform::ui;

// Pumps the UI loop until the condition holds or two seconds have passed on the steady clock,
// which wall-clock changes can't disturb. The condition is tested before the deadline, so one that
// already holds returns true without handling any events.
bool waitFor(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::processEvents();
    g_usleep(2000);
  }
  return true;
}

// Takes SVM_NOTIFY only and returns false for the rest. It copies just the code out of the record
// behind lParam, so nothing depends on how long that record lives.
struct Parent : ui::Sink {
  bool onEvent(ui::Widget, ui::Event& e) override {
    if (e.type != ui::EventType::User || e.message != SVM_NOTIFY) return false;
    codes.push_back(reinterpret_cast<const SPLINE_NOTIFY*>(e.lParam)->code);
    return true;
  }
  std::vector<std::int32_t> codes;
};

void pointer(GtkWidget* w, GdkEventType type, int x, int y, guint state) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(w);
  GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(w)));
  if (type == GDK_MOTION_NOTIFY) {
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own;
    // without it the widget's window would lose a reference with every call.
    e->motion.window = GDK_WINDOW(g_object_ref(window));
    e->motion.x = x, e->motion.y = y;
    e->motion.state = state;
    e->motion.time = GDK_CURRENT_TIME;
  } else {
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.x = x, e->button.y = y;
    e->button.button = 1;
    e->button.state = state;
    e->button.time = GDK_CURRENT_TIME;
  }
  gdk_event_set_device(e, device);
  gtk_widget_event(w, e);
  gdk_event_free(e);
}

TEST(SplineViewerGui, ADragInTheWindowMovesTheKeyAndNotifies) {
  ASSERT_TRUE(ui::startGtk()) << "no display: run under xvfb-run";
  Parent parent;
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  spec.rect = ui::Rect{0, 0, 420, 320};
  spec.text = "spline";
  spec.sink = &parent;
  ui::Widget dialog = ui::create(spec);
  RECT r{0, 0, 400, 300};
  WindowHandle viewer = CreateSplineViewer(WS_VISIBLE, dialog, 5, &r, 0);
  ASSERT_NE(viewer, 0u);
  curve::Curve* c = curve::create(curve::kLinear, 0, 0);
  for (float t : {0.0f, 5.0f, 10.0f}) {
    curve::Key k{curve::kSegmentCurve, t, t == 5.0f ? 4.0f : 0.0f};
    curve::insertKey(c, &k, -1);
  }
  ASSERT_TRUE(SplineViewerSetCurve(viewer, c, true));
  // The curve is freed here, yet the viewer's keys are read at the end, so the viewer has to work
  // on its own copy.
  curve::destroy(c);
  ui::show(dialog, true);
  GtkWidget* area = ui::gtk::nativeWidget(viewer);
  ASSERT_NE(area, nullptr);
  // pointer() puts the widget's GdkWindow into each event, and that window exists only once the
  // widget is realized.
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_window(area); }));
  SPLINE_VIEWER* v = SplineViewerModel(viewer);
  FPOINT s = v->toScreen(FPOINT{5, 4});
  int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
  pointer(area, GDK_BUTTON_PRESS, x, y, 0);
  // Shift is held on the moves but not at the press. The pointer also drops by four pixels in all,
  // so the value staying at 4 shows that Shift pins it.
  pointer(area, GDK_MOTION_NOTIFY, x + 15, y + 2, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
  pointer(area, GDK_MOTION_NOTIFY, x + 30, y + 4, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
  pointer(area, GDK_BUTTON_RELEASE, x + 30, y + 4, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
  ui::processEvents();
  ASSERT_GE(parent.codes.size(), 2u);
  EXPECT_EQ(parent.codes.front(), kNotifyPicked);
  EXPECT_EQ(parent.codes.back(), kNotifyChanged);
  const auto* keys = static_cast<const curve::Key*>(v->curve()->keys);
  EXPECT_GT(keys[1].time, 5.0f);
  EXPECT_FLOAT_EQ(keys[1].value, 4.0f);
  ui::destroy(dialog);
}

}  // namespace
