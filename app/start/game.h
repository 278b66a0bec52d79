#pragma once

#include "core/cstl/singleton.h"

namespace orn {

class OS_HANDLER;

// The game object of the application.
class GAME : public cstl::Singleton<GAME> {
 public:
  // Every game subsystem in its fixed order; every step runs, and the answer
  // is true when all of them made their object. A step that fails names its
  // class in the log.
  bool CreateSubsystems();
  // Takes them down in its own fixed order; what does not exist is skipped.
  void DestroySubsystems();

  OS_HANDLER* OsHandler() const { return osHandler_; }

 private:
  OS_HANDLER* osHandler_ = nullptr;
};

}  // namespace orn
