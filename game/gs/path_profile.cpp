/*
 * Makes a neutral path sample and checks that a loaded path list's count, links and ends agree.
 */
#include "game/gs/path_profile.h"

namespace car_path {

ProfileEntryEx newProfileEntry() {
  ProfileEntryEx e{};
  for (int i = 0; i < 4; ++i) {
    e.frame.m[i][i] = 1.0f;
    e.transform.m[i][i] = 1.0f;
  }
  e.allWheelsOnGround = 1;
  return e;
}

const char* entriesProblem(const ProfileList& list) {
  if (list.count() == 0) return list.head() || list.tail() ? "an empty list has ends" : nullptr;
  const ProfileNode* node = list.head();
  const ProfileNode* last = nullptr;
  // Since last starts null, the first entry must have no link back. The count bounds the walk, so
  // links that form a ring cannot keep it going.
  for (std::uint32_t k = 0; k < list.count(); ++k, node = node->next) {
    if (!node) return "the list ends before its count";
    if (node->prev != last) return "an entry's link back is not the entry before it";
    last = node;
  }
  if (last != list.tail() || last->next) return "the list runs past its count";
  return nullptr;
}

}  // namespace car_path
