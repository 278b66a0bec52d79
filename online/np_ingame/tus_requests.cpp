#include "online/np_ingame/tus_requests.h"

#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/net/rpc/buffer.h"

namespace np_ingame {

namespace {

void reportWrite(bool ok) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnNpTusWriteFinished.call(ok, net::rpc::ManagerBuffer::instance());
}

void reportRead(const char* text) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnNpTusReadFinished.call(text, net::rpc::ManagerBuffer::instance());
}

}  // namespace

WriteRequest* WriteRequest::create(const mem::PoolRef& pool, const common::User& user, const char* text) {
  if (!text) text = "";
  std::size_t length = std::strlen(text);
  if (length >= kDataSize) return nullptr;
  return place<WriteRequest>(pool, user, text, length);
}

WriteRequest::WriteRequest(mem::PoolRef pool, const common::User& user, const char* text, std::size_t length)
    : TusRequest(std::move(pool), user) {
  std::memcpy(data(), text, length + 1);
}

void WriteRequest::succeeded() { reportWrite(true); }
void WriteRequest::failed() { reportWrite(false); }
void WriteRequest::cancelled() { reportWrite(false); }

bool WriteRequest::execute(np::tus::TusFramework& framework) {
  std::int32_t slot = 0;
  return framework.findStorageSlot(user(), np::tus::TusFramework::Access::kWrite, &slot);
}

ReadRequest* ReadRequest::create(const mem::PoolRef& pool, const common::User& user) {
  return place<ReadRequest>(pool, user);
}

ReadRequest::ReadRequest(mem::PoolRef pool, const common::User& user) : TusRequest(std::move(pool), user) {
  std::memset(data(), 0, kDataSize);
}

// A framework that filled the whole area still hands on a text that ends inside it.
void ReadRequest::succeeded() {
  data()[kDataSize - 1] = '\0';
  reportRead(data());
}
void ReadRequest::failed() { reportRead(""); }
void ReadRequest::cancelled() { reportRead(""); }

bool ReadRequest::execute(np::tus::TusFramework& framework) {
  std::int32_t slot = 0;
  return framework.findStorageSlot(user(), np::tus::TusFramework::Access::kRead, &slot);
}

}  // namespace np_ingame
