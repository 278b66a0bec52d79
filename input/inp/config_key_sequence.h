#pragma once

#include "input/inp/handle_key_seq.h"

namespace inp {

// Hands the configuration service's sequence ("back" in developer mode) to
// the service: it is built before input and cannot hold a handle itself.
class ConfigKeySequence : public HandleKeySeq {
 public:
  ConfigKeySequence();

  // True when the service exists and names a sequence.
  static bool wanted();
  void onSequence(const char* name) override;
};

}  // namespace inp
