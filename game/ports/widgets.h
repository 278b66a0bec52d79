#pragma once

namespace gprj {
class HDL_RENDER_SCN;
}
namespace ornp {
class HDL_TIMER;
}

namespace game::ports {

// A widget tree made from a prototype, as the game world drives it.
class Widget {
 public:
  // A root widget draws and ticks through handlers of its own in the global
  // render-scene and timer collections; others have none (null).
  virtual bool isRoot() const = 0;
  virtual gprj::HDL_RENDER_SCN* renderHandler() = 0;
  virtual ornp::HDL_TIMER* timerHandler() = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void update(float seconds) = 0;
  virtual void render() = 0;

 protected:
  ~Widget() = default;
};

// The widget system, which is built above the game world; without it no
// widget can be made.
class Widgets {
 public:
  // The widget tree of the prototype; null when there is no such prototype.
  virtual Widget* create(const char* prototype) = 0;
  // The widget system's release request for a tree it made.
  virtual void release(Widget* widget) = 0;

 protected:
  ~Widgets() = default;
};

void installWidgets(Widgets* widgets);
Widgets* widgets();

}  // namespace game::ports
