#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "online/common/user.h"

namespace np::manager {

// Connection states as the scripts name them.
enum Status : std::int32_t {
  NP_MANAGER_STATUS_OFFLINE = 0,
  NP_MANAGER_STATUS_GETTING_TICKET = 1,
  NP_MANAGER_STATUS_GETTING_PROFILE = 2,
  NP_MANAGER_STATUS_LOGGING_IN = 3,
  NP_MANAGER_STATUS_ONLINE = 4,
};

// The platform account service. This platform has no console network to
// sign in to: every answer is fixed, the user is nobody and network
// operations are allowed.
class Manager : public cstl::Singleton<Manager> {
 public:
  std::int32_t state() const { return NP_MANAGER_STATUS_OFFLINE; }
  // Starts nothing.
  bool connectToPlaystationNetwork() { return false; }
  // The one process-wide identity, empty for the whole run.
  static const common::User& currentUser();
  std::int32_t getAccountAge() const { return 0; }
  const char* getAccountCountry() const { return "unk"; }
  bool getRegionInfo(std::int32_t* first, std::int32_t* second) const;
  bool getAccountRestrictionInfo(bool* restricted, std::int32_t* value) const;
  bool isNetworkOperationAllowed() const { return true; }
};

}  // namespace np::manager
