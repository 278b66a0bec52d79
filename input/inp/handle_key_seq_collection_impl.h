#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "input/inp/handle_key_seq.h"

namespace inp {

class KeySequenceHandler;

inline constexpr std::uint32_t kKeySeqTimerOrder = 141;
inline constexpr std::size_t kKeySeqEntries = 100;
inline constexpr std::size_t kKeySeqNameLength = 17;

using KeySeqCallback = void (*)(const char* name);

// The handles and the table of registered sequences. Every frame it ages each
// sequence's progress; window messages all pass through untouched.
class HandleKeySeqCollectionImpl : public HandleKeySeqList, public ornp::HDL_TIMER, public ornp::HDL_WND_MESSAGE {
 public:
  HandleKeySeqCollectionImpl();
  ~HandleKeySeqCollectionImpl() override;

  // Takes the first free entry for a handle or a function (exactly one of
  // them); false for a null or too long name or a full table.
  bool add(const char* name, HandleKeySeq* handle, KeySeqCallback function);
  // Frees the handle's entries; function entries stay.
  void release(HandleKeySeq* handle);
  // Fires the first entry of that name (ASCII case ignored).
  bool trigger(const char* name);
  // The n-th entry in use, in table order, or null.
  const char* sequenceName(std::int32_t n) const;
  // The characters matched so far of the entry in use of that name, or -1.
  std::int32_t progress(const char* name) const;
  void setProgress(const char* name, std::int32_t progress);

  bool isEnabled() const { return enabled_; }
  float timeout() const { return timeout_; }

  void OnTimer(float step) override;
  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override;

 private:
  struct Entry {
    HandleKeySeq* handle = nullptr;
    KeySeqCallback function = nullptr;
    bool isCallback = false;
    bool inUse = false;
    char name[kKeySeqNameLength + 1] = {};
    std::int32_t progress = 0;
    float elapsed = 0.0f;
  };

  Entry* find(const char* name);
  const Entry* find(const char* name) const;

  KeySequenceHandler* command_ = nullptr;
  bool enabled_ = true;
  float timeout_ = 1.0f;
  Entry table_[kKeySeqEntries];
};

}  // namespace inp
