#pragma once

#include "online/np/tus/tus_framework.h"
#include "online/np/tus/tus_request.h"

namespace np_ingame {

// Stores a text for the user; reports onNpTusWriteFinished on the game-event hub.
class WriteRequest final : public np::tus::TusRequest {
 public:
  // Null when the text with its ending zero does not fit the data area or
  // the pool has no room.
  static WriteRequest* create(const mem::PoolRef& pool, const common::User& user, const char* text);

  void succeeded() override;
  void failed() override;
  void cancelled() override;
  bool execute(np::tus::TusFramework& framework) override;

 private:
  friend class np::tus::TusRequest;
  WriteRequest(mem::PoolRef pool, const common::User& user, const char* text, std::size_t length);
};

// Reads the user's text; reports onNpTusReadFinished on the game-event hub.
class ReadRequest final : public np::tus::TusRequest {
 public:
  // Null when the pool has no room. The data area starts all zero, so a read
  // reported without data gives the empty text.
  static ReadRequest* create(const mem::PoolRef& pool, const common::User& user);

  void succeeded() override;
  void failed() override;
  void cancelled() override;
  bool execute(np::tus::TusFramework& framework) override;

 private:
  friend class np::tus::TusRequest;
  ReadRequest(mem::PoolRef pool, const common::User& user);
};

}  // namespace np_ingame
