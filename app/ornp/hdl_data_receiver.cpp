/*
 * Passes three values along the receivers in registration order until one claims them. The base
 * receiver lets them pass, so a derived class must override OnDataReceived to claim anything.
 */
#include "app/ornp/hdl_data_receiver.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_DATA_RECEIVER_COLLECTION* gCollection = nullptr;
}

HDL_DATA_RECEIVER::HDL_DATA_RECEIVER(HDL_DATA_RECEIVER_COLLECTION* collection) : GuardedHandler(collection) { join(this); }

HDL_DATA_RECEIVER::~HDL_DATA_RECEIVER() { leave(this); }

std::int32_t HDL_DATA_RECEIVER::OnDataReceived(std::uint32_t, std::uint32_t, std::uint32_t) {
  return kDataNotClaimed;
}

std::int32_t HDL_DATA_RECEIVER_COLLECTION::Receive(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  Iterator it;
  // Registered so that a receiver may leave during its own call without stranding the walk.
  registerForward(it);
  for (it = begin(); it.atItem(); ++it) {
    std::int32_t answer = it->OnDataReceived(a, b, c);
    // An answer of 5 is dropped, so callers see only 0, 1 or kDataNotClaimed.
    if (answer == 0 || answer == 1) return answer;
  }
  return kDataNotClaimed;
}

HDL_DATA_RECEIVER_COLLECTION* getDataReceiverCollection() { return gCollection; }
bool createDataReceiverCollection() { return detail::createGlobal(gCollection); }
void destroyDataReceiverCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
