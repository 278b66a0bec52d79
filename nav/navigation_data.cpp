#include "nav/navigation_data.h"

#include "nav/vector.h"

namespace nav {

NavigationData::~NavigationData() {
  detail::freeArray(vertexPath.items);
  detail::freeArray(polygonPath.items);
}

}  // namespace nav
