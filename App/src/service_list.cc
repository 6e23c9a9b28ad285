/*
 * Lists the factories of the services shipped with the shell.
 */
#include "service_list.h"

#include "cabinet/share/make_share_service.h"

namespace cabinet::app {

std::vector<bridge::ServiceFactory> shippedServices() {
  return {cabinet::share::makeShareService};
}

}  // namespace cabinet::app
