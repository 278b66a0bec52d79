#pragma once

#include "app/ornp/guarded_list.h"

namespace ornp {

class HDL_APP_INIT;
class HDL_APP_INIT_COLLECTION;

using AppInitList = detail::GuardedList<HDL_APP_INIT, HDL_APP_INIT_COLLECTION>;

// Base of objects started once the application is up and stopped before it
// goes down. Destroying a started handler does not stop it.
class HDL_APP_INIT : public AppInitList::Item {
 public:
  explicit HDL_APP_INIT(HDL_APP_INIT_COLLECTION* collection);
  HDL_APP_INIT(const HDL_APP_INIT&) = delete;
  HDL_APP_INIT& operator=(const HDL_APP_INIT&) = delete;
  virtual ~HDL_APP_INIT();

  virtual bool OnAppInit();
  virtual void OnAppShutdown();

  HDL_APP_INIT_COLLECTION* GetCollection() const { return collection_; }
  bool IsStarted() const { return started_; }

 private:
  friend class HDL_APP_INIT_COLLECTION;
  HDL_APP_INIT_COLLECTION* collection_;
  bool started_ = false;
};

class HDL_APP_INIT_COLLECTION : public AppInitList {
 public:
  HDL_APP_INIT_COLLECTION() = default;
  // Handlers still registered are let go and no longer called.
  virtual ~HDL_APP_INIT_COLLECTION();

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
