#pragma once

namespace gfx::system {

// The frame renderer interface: the game's renderer derives from it. Every
// instance links itself into one list, newest first; the head draws the frame.
class IFrameRender {
 public:
  IFrameRender();
  // Unlinks this renderer wherever it stands, so renderers may go in any order.
  virtual ~IFrameRender();
  IFrameRender(const IFrameRender&) = delete;
  IFrameRender& operator=(const IFrameRender&) = delete;

  virtual void render() = 0;

  // The newest renderer still alive; null when there is none.
  static IFrameRender* head();
  IFrameRender* getNext() const { return next_; }

 private:
  IFrameRender* next_;
};

}  // namespace gfx::system
