#pragma once

#include <cstdint>

namespace net::conx {

using CancelCallback = void (*)();

// What the connection worker tells whoever shows its progress.
class ConxUI {
 public:
  virtual ~ConxUI() = default;
  // The callback runs on the main thread when the player cancels.
  virtual void show(CancelCallback onCancel) = 0;
  virtual void setProgress(std::int32_t state, std::int32_t stateCount) = 0;
  virtual void hide() = 0;
  // The connection system is done with this object.
  virtual void release() = 0;
};

class DummyUI : public ConxUI {
 public:
  void show(CancelCallback) override {}
  void setProgress(std::int32_t, std::int32_t) override {}
  void hide() override {}
  void release() override {}
};

}  // namespace net::conx
