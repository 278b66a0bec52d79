#pragma once

#include "core/cstl/exclusive_bidirectional_list.h"

namespace inp {

class HandleKeySeq;
class HandleKeySeqCollectionImpl;

using HandleKeySeqList = cstl::ExclusiveBidirectionalList<HandleKeySeq, HandleKeySeqCollectionImpl>;

// An object called back when one of its named sequences fires.
class HandleKeySeq : public HandleKeySeqList::Item {
 public:
  // Listed (and, with a name, registered) only while the key-sequence system
  // exists; made without it, the handle registers nothing.
  explicit HandleKeySeq(const char* name = nullptr);
  HandleKeySeq(const HandleKeySeq&) = delete;
  HandleKeySeq& operator=(const HandleKeySeq&) = delete;
  // Frees every entry the handle registered.
  virtual ~HandleKeySeq();

  // False for a null or too long name, a full table or no system.
  bool setSequence(const char* name);
  virtual void onSequence(const char* name);

 private:
  friend class HandleKeySeqCollectionImpl;
  HandleKeySeqCollectionImpl* collection_ = nullptr;
};

}  // namespace inp
