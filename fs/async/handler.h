#pragma once

namespace fs::async {

class File;
class Request;

// Told of a request's progress and end, on whatever thread serves it. Every
// operation does nothing by default. onCompleted and onCancelled come after
// the request's state has changed, so a handler may release the request there.
class Handler {
 public:
  Handler() = default;
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // The request was filled in and is about to be queued.
  virtual void onQueued(File* file, Request* request, void* userData);
  // The request failed or was cancelled.
  virtual void onCancelled(File* file, Request* request, void* userData);
  virtual void onCompleted(File* file, Request* request, void* userData);
  // The request's bytes done changed.
  virtual void onProgress(File* file, Request* request, void* userData);
  virtual ~Handler() = default;
};

// Releases each request as soon as it completes; a failed one stays for its owner.
class HandlerAutoRemove : public Handler {
 public:
  void onCompleted(File* file, Request* request, void* userData) override;
};

// Serves requests queued without a handler.
Handler& defaultHandler();
// The handler of fire-and-forget reads.
HandlerAutoRemove& autoRemoveHandler();

}  // namespace fs::async
