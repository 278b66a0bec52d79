#pragma once

#include "app/ornp/guarded_handler.h"

namespace ornp {

class HDL_APP_INIT;
class HDL_APP_INIT_COLLECTION;

using AppInitList = detail::GuardedList<HDL_APP_INIT, HDL_APP_INIT_COLLECTION>;

// Base of objects started once the application is up and stopped before it
// goes down. Destroying a started handler does not stop it.
class HDL_APP_INIT : public detail::GuardedHandler<HDL_APP_INIT, HDL_APP_INIT_COLLECTION> {
 public:
  explicit HDL_APP_INIT(HDL_APP_INIT_COLLECTION* collection);
  virtual ~HDL_APP_INIT();

  virtual bool OnAppInit();
  virtual void OnAppShutdown();

  bool IsStarted() const { return started_; }

 private:
  friend class HDL_APP_INIT_COLLECTION;
  bool started_ = false;
};

class HDL_APP_INIT_COLLECTION : public detail::GuardedCollection<HDL_APP_INIT, HDL_APP_INIT_COLLECTION> {
 public:
  // Starts, in registration order, every handler not yet started. The first
  // that fails is reported to OnHandlerFailed and the handlers started so far
  // are stopped again; the answer is then false.
  bool InitApp();
  // Stops the started handlers, newest first.
  void ShutdownApp();
  bool IsStarted() const { return started_; }

 protected:
  // Null when the failing handler left the collection during its own start.
  virtual void OnHandlerFailed(HDL_APP_INIT* handler);

 private:
  bool started_ = false;
};

HDL_APP_INIT_COLLECTION* getAppInitCollection();
bool createAppInitCollection();
void destroyAppInitCollection();

}  // namespace ornp
