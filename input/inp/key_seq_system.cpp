/*
 * Owns the key-sequence collection and an optional configuration object, and forwards static calls
 * to the collection. Creation runs in two stages, the singleton with its collection first and the
 * configuration object after it. Without the system, the calls return false or null.
 */
#include "input/inp/key_seq_system.h"

#include <new>

#include "input/inp/config_key_sequence.h"

namespace inp {

KeySeqSystem::KeySeqSystem() : collection_(new (std::nothrow) HandleKeySeqCollectionImpl) { ok_ = collection_ != nullptr; }

KeySeqSystem::~KeySeqSystem() {
  // Deleted in reverse order of creation, so the collection is still there while config_ is
  // destroyed.
  delete config_;
  config_ = nullptr;
  delete collection_;
  collection_ = nullptr;
}

bool KeySeqSystem::create() {
  if (get()) return true;
  if (!Singleton::create()) return false;
  KeySeqSystem* system = get();
  if (!system->ok_) {
    // Without a collection the system is of no use, so the singleton is undone and a later
    // create() can try again.
    Singleton::destroy();
    return false;
  }
  // The handle lists itself through get(), so it comes after the singleton.
  if (ConfigKeySequence::wanted()) system->config_ = new (std::nothrow) ConfigKeySequence;
  // A failed allocation of config_ leaves it null and still counts as success.
  return true;
}

void KeySeqSystem::destroy() { Singleton::destroy(); }

bool KeySeqSystem::registerCallback(const char* name, KeySeqCallback function) {
  HandleKeySeqCollectionImpl* collection = getCollection();
  // The null handle marks this as a function entry, which release() never frees.
  return collection && function && collection->add(name, nullptr, function);
}

bool KeySeqSystem::trigger(const char* name) {
  HandleKeySeqCollectionImpl* collection = getCollection();
  return collection && collection->trigger(name);
}

const char* KeySeqSystem::getSequenceName(std::int32_t n) {
  HandleKeySeqCollectionImpl* collection = getCollection();
  return collection ? collection->sequenceName(n) : nullptr;
}

HandleKeySeqCollectionImpl* KeySeqSystem::getCollection() {
  KeySeqSystem* system = get();
  return system ? system->collection_ : nullptr;
}

}  // namespace inp
