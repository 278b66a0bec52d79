#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/cstl/singleton.h"
#include "scene/sbf_loader_fast.h"

namespace gprj {

// Loads one scene file at construction and blocks until the load has ended.
// A failed start or load is not reported: the holder stays either way.
class DB_FILE_LOADER : public cstl::Singleton<DB_FILE_LOADER> {
 public:
  static constexpr std::uint32_t kStepBudgetMs = 150;
  // A load waiting on a file read gets the thread back for this long before
  // the next step, so the wait does not spin.
  static constexpr std::chrono::milliseconds kPendingPause{2};

  explicit DB_FILE_LOADER(const char* path);
  // Frees the handle (and with it the scene), then the loader class, which
  // the level loader may have destroyed already.
  ~DB_FILE_LOADER();
  DB_FILE_LOADER(const DB_FILE_LOADER&) = delete;
  DB_FILE_LOADER& operator=(const DB_FILE_LOADER&) = delete;

  // Steps a load that answered IN_PROGRESS until it succeeds or fails; any
  // other start answer is final. Gives the last answer.
  template <typename Loader>
  static std::int32_t waitForLoad(Loader& loader, std::int32_t started);

  sbf2::SBF_LOADER_FAST* loader = nullptr;
};

template <typename Loader>
std::int32_t DB_FILE_LOADER::waitForLoad(Loader& handle, std::int32_t started) {
  if (started != sbf2::SBF_RC_IN_PROGRESS) return started;
  for (;;) {
    std::int32_t answer = handle.ProcessYield(kStepBudgetMs);
    switch (answer) {
      case sbf2::SBF_RC_SUCCESS:
      case sbf2::SBF_RC_NO_MEMORY:
      case sbf2::SBF_RC_NO_FILE:
      case sbf2::SBF_RC_FAIL:
        return answer;
      case sbf2::SBF_RC_PENDING:
        std::this_thread::sleep_for(kPendingPause);
        break;
      default:
        break;
    }
  }
}

}  // namespace gprj
