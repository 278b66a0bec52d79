#pragma once

namespace game::ports {

// The GUI's share of each drawn frame, which the GUI (built above the game
// world) installs at start-up in three halves: the widget input, the vector
// movies' pick list and the level's flash viewers. The frame renderer calls
// them through the functions below; a half not installed does nothing.

// The queue of pointer and character events the root widgets read in their
// timer step.
class WidgetInputQueue {
 public:
  // Start and count back to 0.
  virtual void clear() = 0;

 protected:
  ~WidgetInputQueue() = default;
};

// The movies' hit boxes of the previous frame.
class MoviePickList {
 public:
  virtual void clear() = 0;

 protected:
  ~MoviePickList() = default;
};

// The level's looping flash viewers.
class FlashViewers {
 public:
  // Each viewer's instance at its screen rectangle.
  virtual void render() = 0;

 protected:
  ~FlashViewers() = default;
};

void installWidgetInputQueue(WidgetInputQueue* queue);
WidgetInputQueue* widgetInputQueue();
void installMoviePickList(MoviePickList* picks);
MoviePickList* moviePickList();
void installFlashViewers(FlashViewers* viewers);
FlashViewers* flashViewers();

// At the start of the frame's drawing: the pick list emptied, then the widget input queue.
void clearGuiFrameInput();
// Inside the GUI pass.
void renderFlashViewers();

}  // namespace game::ports
