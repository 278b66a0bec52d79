#pragma once

#include <cstdint>

#include "scene/records/descr.h"

// Described records of the game world whose owners are not built yet. Each
// keeps the size and layout version its scenes carry, so levels holding them
// load; the owner replaces the bytes with its fields and fills the visit.
namespace game {

template <std::uint32_t Size>
struct OpaqueRecord {
  std::uint8_t bytes[Size];
};

template <typename Record, std::uint32_t Version>
class OpaqueDescr : public sei::DESCR<Record> {
 public:
  static constexpr std::uint32_t kVersion = Version;
  std::uint32_t version() const override { return Version; }
  void visit(sei::USER*, Record*) override {}
};

struct LoadingScreenEIData : OpaqueRecord<512> {};
class DescrLoadingScreenEIData : public OpaqueDescr<LoadingScreenEIData, 4> {
 public:
  const char* name() const override { return "LoadingScreen"; }
};

}  // namespace game
