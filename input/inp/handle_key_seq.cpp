/*
 * Connects a handle to the key-sequence collection, which keeps its names and calls it back;
 * without a collection, registering fails and the destructor has nothing to undo.
 */
#include "input/inp/handle_key_seq.h"

#include "input/inp/handle_key_seq_collection_impl.h"
#include "input/inp/key_seq_system.h"

namespace inp {

HandleKeySeq::HandleKeySeq(const char* name) : collection_(KeySeqSystem::getCollection()) {
  if (!collection_) return;
  collection_->pushBack(this);
  if (name) setSequence(name);
}

HandleKeySeq::~HandleKeySeq() {
  if (!collection_) return;
  // Table entries point at this handle, so they must be freed before it goes, or trigger() would
  // call a dead object.
  collection_->release(this);
  collection_->remove(this);
}

bool HandleKeySeq::setSequence(const char* name) { return collection_ && collection_->add(name, this, nullptr); }

void HandleKeySeq::onSequence(const char*) {}

}  // namespace inp
