#pragma once

// Runs under xvfb-run: how GTK laid out a toolkit window. Its controls sit at
// fixed places in a GtkLayout (a group window holds a GtkLayout of its own);
// after the window is realised no two controls of one layout may overlap and
// each must lie inside its layout.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace layout_check {

inline std::string describe(GtkWidget* w) {
  std::string what = G_OBJECT_TYPE_NAME(w);
  const char* text = nullptr;
  if (GTK_IS_BUTTON(w)) text = gtk_button_get_label(GTK_BUTTON(w));
  else if (GTK_IS_LABEL(w)) text = gtk_label_get_text(GTK_LABEL(w));
  else if (GTK_IS_FRAME(w)) text = gtk_frame_get_label(GTK_FRAME(w));
  if (text && *text) what += " \"" + std::string(text) + "\"";
  return what;
}

inline bool overlap(const GtkAllocation& a, const GtkAllocation& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Checks one layout and the layouts inside it; where names the layout.
inline void expectLayoutFits(GtkWidget* layout, const std::string& where) {
  int width = gtk_widget_get_allocated_width(layout), height = gtk_widget_get_allocated_height(layout);
  std::vector<GtkWidget*> controls;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(layout));
  for (GList* k = kids; k; k = k->next)
    if (gtk_widget_get_visible(GTK_WIDGET(k->data))) controls.push_back(GTK_WIDGET(k->data));
  g_list_free(kids);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    GtkAllocation a;
    gtk_widget_get_allocation(controls[i], &a);
    EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= width && a.y + a.height <= height)
        << where << ": " << describe(controls[i]) << " at " << a.x << "," << a.y << " " << a.width << "x" << a.height
        << " leaves the " << width << "x" << height << " window";
    // A group box frames the controls inside it.
    if (GTK_IS_FRAME(controls[i])) continue;
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      if (GTK_IS_FRAME(controls[j])) continue;
      GtkAllocation b;
      gtk_widget_get_allocation(controls[j], &b);
      EXPECT_FALSE(overlap(a, b)) << where << ": " << describe(controls[i]) << " at " << a.x << "," << a.y << " "
                                  << a.width << "x" << a.height << " overlaps " << describe(controls[j]) << " at "
                                  << b.x << "," << b.y << " " << b.width << "x" << b.height;
    }
    if (GTK_IS_LAYOUT(controls[i])) expectLayoutFits(controls[i], where + " / " + describe(controls[i]));
  }
}

// The layout a toolkit window's controls sit in: the first cell of its grid.
inline GtkWidget* controlsOf(GtkWindow* window) {
  GtkWidget* grid = gtk_bin_get_child(GTK_BIN(window));
  return grid && GTK_IS_GRID(grid) ? gtk_grid_get_child_at(GTK_GRID(grid), 0, 0) : nullptr;
}

inline void expectWindowFits(GtkWindow* window) {
  GtkWidget* layout = controlsOf(window);
  ASSERT_TRUE(layout && GTK_IS_LAYOUT(layout)) << "not a toolkit window";
  const char* title = gtk_window_get_title(window);
  expectLayoutFits(layout, title ? title : "window");
}

// The shown top-level window with that title, laid out; null while there is none.
inline GtkWindow* shownWindow(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t && !found; t = t->next) {
    GtkWindow* w = GTK_WINDOW(t->data);
    const char* name = gtk_window_get_title(w);
    GtkWidget* layout = controlsOf(w);
    if (name && title == name && gtk_widget_get_mapped(GTK_WIDGET(w)) && layout &&
        gtk_widget_get_allocated_width(layout) > 1)
      found = w;
  }
  g_list_free(tops);
  return found;
}

// While a modal window runs: once the window with the title shows, checks it
// and closes it, as its frame's close button does. Answers false when it
// never showed within two seconds.
class WhenShown {
 public:
  explicit WhenShown(std::string title) : title_(std::move(title)) {
    start_ = std::chrono::steady_clock::now();
    source_ = g_timeout_add(20, &WhenShown::poll, this);
  }
  ~WhenShown() {
    if (source_) g_source_remove(source_);
  }
  bool checked() const { return checked_; }

 private:
  static gboolean poll(gpointer data) {
    auto* self = static_cast<WhenShown*>(data);
    GtkWindow* w = shownWindow(self->title_);
    // A few rounds after it maps, so that every control has its allocation.
    if (w && ++self->rounds_ > 3) {
      expectWindowFits(w);
      self->checked_ = true;
      gtk_window_close(w);
    } else if (std::chrono::steady_clock::now() - self->start_ < std::chrono::seconds(2)) {
      return G_SOURCE_CONTINUE;
    } else {
      GList* tops = gtk_window_list_toplevels();
      for (GList* t = tops; t; t = t->next) gtk_window_close(GTK_WINDOW(t->data));
      g_list_free(tops);
    }
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::string title_;
  std::chrono::steady_clock::time_point start_;
  guint source_ = 0;
  int rounds_ = 0;
  bool checked_ = false;
};

}  // namespace layout_check
