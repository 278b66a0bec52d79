/*
 * Steps the trophy manager, if there is one, before service callbacks are run.
 */
#include "online/service_client.h"

#include "online/np/trophy/manager.h"

namespace online {

void updateLevelFrame() {
  if (np::trophy::Manager* trophies = np::trophy::Manager::get()) trophies->update();
  service::runCallbacks();
}

}  // namespace online
