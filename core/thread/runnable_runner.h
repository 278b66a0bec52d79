#pragma once

#include "core/thread/thread_object.h"

namespace thread {

// Work handed to a thread of its own.
class Runnable {
 public:
  virtual void run() = 0;

 protected:
  ~Runnable() = default;
};

// A thread that runs one runnable, which it does not own.
class RunnableRunner : public ThreadObject {
 public:
  RunnableRunner(Runnable* runnable, ThreadSettings settings, const char* name);
  ~RunnableRunner() override;

 protected:
  void run() override;

 private:
  Runnable* runnable_;
};

}  // namespace thread
