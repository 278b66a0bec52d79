#pragma once

#include <cstdint>

#include "app/ornp/guarded_handler.h"

namespace ornp {

class HDL_DATA_RECEIVER;
class HDL_DATA_RECEIVER_COLLECTION;

using DataReceiverList = detail::GuardedList<HDL_DATA_RECEIVER, HDL_DATA_RECEIVER_COLLECTION>;

// Answer of a receiver that lets the data pass, and of a chain nobody claimed.
inline constexpr std::int32_t kDataNotClaimed = 2;

// A link of the chain that is offered three values until one claims them.
class HDL_DATA_RECEIVER : public detail::GuardedHandler<HDL_DATA_RECEIVER, HDL_DATA_RECEIVER_COLLECTION> {
 public:
  explicit HDL_DATA_RECEIVER(HDL_DATA_RECEIVER_COLLECTION* collection);
  virtual ~HDL_DATA_RECEIVER();

  // 0 or 1 claims the data and ends the chain; anything else passes it on.
  virtual std::int32_t OnDataReceived(std::uint32_t a, std::uint32_t b, std::uint32_t c);
};

class HDL_DATA_RECEIVER_COLLECTION : public detail::GuardedCollection<HDL_DATA_RECEIVER, HDL_DATA_RECEIVER_COLLECTION> {
 public:
  // The claiming receiver's answer, or kDataNotClaimed.
  std::int32_t Receive(std::uint32_t a, std::uint32_t b, std::uint32_t c);
};

HDL_DATA_RECEIVER_COLLECTION* getDataReceiverCollection();
bool createDataReceiverCollection();
void destroyDataReceiverCollection();

}  // namespace ornp
