#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "input/inp/handle_key_seq_collection_impl.h"

namespace inp {

class ConfigKeySequence;

// The key-sequence system: named triggers fired by the "KeySeq" command.
// Every static call is a no-op (or false, or null) without the system.
class KeySeqSystem : public cstl::Singleton<KeySeqSystem> {
 public:
  KeySeqSystem();
  ~KeySeqSystem();

  // True when the system exists afterwards. It attaches the configuration
  // service's sequence when that service exists.
  static bool create();
  static void destroy();

  // False for a null name or function, a too long name or a full table.
  static bool registerCallback(const char* name, KeySeqCallback function);
  static bool trigger(const char* name);
  static const char* getSequenceName(std::int32_t n);
  static HandleKeySeqCollectionImpl* getCollection();

 private:
  HandleKeySeqCollectionImpl* collection_ = nullptr;
  bool ok_ = false;
  ConfigKeySequence* config_ = nullptr;
};

}  // namespace inp
