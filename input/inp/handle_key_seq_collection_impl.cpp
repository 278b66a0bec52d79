/*
 * Keeps a fixed table of named sequences, each bound to a handle or to a plain function. Names are
 * added to free entries, looked up by linear search and fired by trigger(), which calls whichever
 * target the entry has. The timer drops progress that has gone too long without a change. An entry
 * counts only while inUse is set, so freeing one leaves its old name behind unread.
 */
#include "input/inp/handle_key_seq_collection_impl.h"

#include <cstring>
#include <new>

#include "core/cstl/strings.h"
#include "input/inp/key_sequence_handler.h"

namespace inp {

HandleKeySeqCollectionImpl::HandleKeySeqCollectionImpl()
    : ornp::HDL_TIMER(kKeySeqTimerOrder, ornp::getTimerCollection()),
      ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()),
      command_(new (std::nothrow) KeySequenceHandler) {}

HandleKeySeqCollectionImpl::~HandleKeySeqCollectionImpl() {
  delete command_;
  // Handles that outlive the collection must not reach it.
  while (HandleKeySeq* handle = head()) {
    remove(handle);
    handle->collection_ = nullptr;
  }
}

bool HandleKeySeqCollectionImpl::add(const char* name, HandleKeySeq* handle, KeySeqCallback function) {
  // Equal null tests mean that both targets or neither were given, and either case is refused.
  if (!name || (handle == nullptr) == (function == nullptr)) return false;
  // Cutting a longer name would fire it under a name nobody registered.
  std::size_t length = std::strlen(name);
  // Up to 17 characters fit, as the name array has one more byte for the terminator copied below.
  if (length > kKeySeqNameLength) return false;
  // Names are not checked for duplicates: a second entry of the same name is stored, but find()
  // returns the one earlier in the table.
  for (Entry& entry : table_) {
    if (entry.inUse) continue;
    entry.handle = handle;
    entry.function = function;
    entry.isCallback = function != nullptr;
    entry.inUse = true;
    std::memcpy(entry.name, name, length + 1);
    entry.progress = 0;
    entry.elapsed = 0.0f;
    return true;
  }
  return false;
}

void HandleKeySeqCollectionImpl::release(HandleKeySeq* handle) {
  for (Entry& entry : table_)
    if (entry.inUse && !entry.isCallback && entry.handle == handle) {
      entry.inUse = false;
      entry.handle = nullptr;
    }
}

HandleKeySeqCollectionImpl::Entry* HandleKeySeqCollectionImpl::find(const char* name) {
  if (!name) return nullptr;
  for (Entry& entry : table_)
    if (entry.inUse && cstl::compareNoCase(entry.name, name) == 0) return &entry;
  return nullptr;
}

const HandleKeySeqCollectionImpl::Entry* HandleKeySeqCollectionImpl::find(const char* name) const {
  // Casting const away is sound here because the other find() changes nothing.
  return const_cast<HandleKeySeqCollectionImpl*>(this)->find(name);
}

bool HandleKeySeqCollectionImpl::trigger(const char* name) {
  Entry* entry = find(name);
  if (!entry) return false;
  // The target receives the table's own copy of the name, not the caller's string, so the
  // registered spelling arrives even if the case differed.
  if (entry->isCallback)
    entry->function(entry->name);
  else
    entry->handle->onSequence(entry->name);
  return true;
}

const char* HandleKeySeqCollectionImpl::sequenceName(std::int32_t n) const {
  if (n < 0) return nullptr;
  // n drops only on entries in use: with entries 0 and 2 in use, n = 1 gives entry 2. Freeing an
  // earlier entry therefore shifts the numbers after it.
  for (const Entry& entry : table_)
    if (entry.inUse && n-- == 0) return entry.name;
  return nullptr;
}

std::int32_t HandleKeySeqCollectionImpl::progress(const char* name) const {
  const Entry* entry = find(name);
  return entry ? entry->progress : -1;
}

void HandleKeySeqCollectionImpl::setProgress(const char* name, std::int32_t progress) {
  if (Entry* entry = find(name)) {
    entry->progress = progress;
    // New progress gets the full timeout again.
    entry->elapsed = 0.0f;
  }
}

void HandleKeySeqCollectionImpl::OnTimer(float step) {
  for (Entry& entry : table_) {
    if (!entry.inUse) continue;
    entry.elapsed += step;
    // With the timeout of 1 second, progress survives at exactly 1.0 and is lost beyond it.
    if (entry.elapsed > timeout_) {
      entry.elapsed = 0.0f;
      entry.progress = 0;
    }
  }
}

std::int32_t HandleKeySeqCollectionImpl::OnWndMessage(const platform::window::Message&, ornp::WindowResult*) {
  return ornp::kWndNotHandled;
}

}  // namespace inp
