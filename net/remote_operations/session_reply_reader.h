#pragma once

#include "core/mem/pool.h"
#include "net/remote_operations/reply_reader.h"
#include "net/remote_operations/session.h"

namespace remop {

// A reply reader that keeps its session alive while its call is outstanding.
// Made in the session's pool; release returns it there.
class SessionReplyReader : public ReplyReader {
 public:
  explicit SessionReplyReader(Session* session) : session_(session) {}
  virtual ~SessionReplyReader() = default;

  Session* session() const { return session_.get(); }
  EndPoint* endPoint() const { return session_->endPoint(); }
  mem::PoolRef* sessionPool() const { return session_->poolRef(); }
  static mem::PoolRef* sessionPoolOf(const SessionReplyReader* reader) { return reader->sessionPool(); }

  // Drops the session, then returns the reader to the session's pool, which
  // stays referenced until the storage is back.
  void release();

 private:
  SessionRef session_;
};

}  // namespace remop
