#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"

// The compiled type of the data-file fuzz target's image seeds.
namespace fuzzdata {

struct Mesh {
  static constexpr const char* kRttiName = "fuzzdata::Mesh";
  template <typename F>
  static void fields(F& f) {
    f(&Mesh::label, &Mesh::texture, &Mesh::count, &Mesh::shader);
  }
  const char* label = nullptr;
  datamng::ExtPointerData texture;
  std::uint32_t count = 0;
  datamng::ExtPtr<char> shader;
};

}  // namespace fuzzdata
