#include "service_list.h"

namespace cabinet::app {

std::vector<bridge::ServiceFactory> shippedServices() {
  return {};
}

}  // namespace cabinet::app
