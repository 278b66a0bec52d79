#pragma once

// Told when a video has played to its end; the video is an opaque object here.
namespace video {

class VideoEventHandler {
 public:
  virtual ~VideoEventHandler() = default;
  virtual void onVideoEnded(void*) {}
};

}  // namespace video
