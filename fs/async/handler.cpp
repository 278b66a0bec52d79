/*
 * Supplies empty defaults for the request notifications, a handler that releases on completion,
 * and one shared instance of each kind.
 */
#include "fs/async/handler.h"

#include "fs/async/request.h"

namespace fs::async {

void Handler::onQueued(File*, Request*, void*) {}
void Handler::onCancelled(File*, Request*, void*) {}
void Handler::onCompleted(File*, Request*, void*) {}
void Handler::onProgress(File*, Request*, void*) {}

void HandlerAutoRemove::onCompleted(File*, Request* request, void*) { request->release(); }

Handler& defaultHandler() {
  // Constructed on the first call, once even when threads race.
  static Handler handler;
  return handler;
}

HandlerAutoRemove& autoRemoveHandler() {
  static HandlerAutoRemove handler;
  return handler;
}

}  // namespace fs::async
