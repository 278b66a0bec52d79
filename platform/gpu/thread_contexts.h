#pragma once

namespace platform::gpu {

class Device;

// What a device offers a second thread that draws while the thread that made
// the device goes on creating and uploading in its own context: a second
// context in the first one's share group, prepared on the device's thread
// (false when the driver refuses one), made current once on the drawing
// thread and released by that thread before it ends. Each context has its own
// containers (vertex arrays, framebuffers) and its own record of what the
// driver has bound; resources and the states as set are the device's. The
// two threads' draws and presents must not interleave: the render lock
// orders them.
class ThreadContexts {
 public:
  virtual bool prepareSharedContext() = 0;
  virtual bool makeSharedContextCurrent() = 0;
  virtual void releaseSharedContext() = 0;

 protected:
  ~ThreadContexts() = default;
};

// The device's; null without a device, and for one that serves every thread
// as it is (the recording fake).
ThreadContexts* threadContexts(Device* device);

}  // namespace platform::gpu
