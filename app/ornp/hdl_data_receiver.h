#pragma once

#include <cstdint>

#include "app/ornp/guarded_list.h"

namespace ornp {

class HDL_DATA_RECEIVER;
class HDL_DATA_RECEIVER_COLLECTION;

using DataReceiverList = detail::GuardedList<HDL_DATA_RECEIVER, HDL_DATA_RECEIVER_COLLECTION>;

// Answer of a receiver that lets the data pass, and of a chain nobody claimed.
inline constexpr std::int32_t kDataNotClaimed = 2;

// A link of the chain that is offered three values until one claims them.
class HDL_DATA_RECEIVER : public DataReceiverList::Item {
 public:
  explicit HDL_DATA_RECEIVER(HDL_DATA_RECEIVER_COLLECTION* collection);
  HDL_DATA_RECEIVER(const HDL_DATA_RECEIVER&) = delete;
  HDL_DATA_RECEIVER& operator=(const HDL_DATA_RECEIVER&) = delete;
  virtual ~HDL_DATA_RECEIVER();

  // 0 or 1 claims the data and ends the chain; anything else passes it on.
  virtual std::int32_t OnDataReceived(std::uint32_t a, std::uint32_t b, std::uint32_t c);

  HDL_DATA_RECEIVER_COLLECTION* GetCollection() const { return collection_; }

 private:
  friend class HDL_DATA_RECEIVER_COLLECTION;
  HDL_DATA_RECEIVER_COLLECTION* collection_;
};

class HDL_DATA_RECEIVER_COLLECTION : public DataReceiverList {
 public:
  HDL_DATA_RECEIVER_COLLECTION() = default;
  // Receivers still registered are let go and no longer called.
  virtual ~HDL_DATA_RECEIVER_COLLECTION();

  // The claiming receiver's answer, or kDataNotClaimed.
  std::int32_t Receive(std::uint32_t a, std::uint32_t b, std::uint32_t c);
};

HDL_DATA_RECEIVER_COLLECTION* getDataReceiverCollection();
bool createDataReceiverCollection();
void destroyDataReceiverCollection();

}  // namespace ornp
