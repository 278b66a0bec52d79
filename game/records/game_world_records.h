#pragma once

#include <cstdint>

#include "scene/records/descr.h"
#include "scene/records/user.h"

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

// The loading screen's movie. The screen keeps the record but draws the
// "Sign" widget whatever the names say.
struct LoadingScreenEIData {
  static constexpr int kNameCapacity = 256;
  char flashName[kNameCapacity];
  char movieName[kNameCapacity];
};
static_assert(sizeof(LoadingScreenEIData) == 512);
class DescrLoadingScreenEIData : public sei::DESCR<LoadingScreenEIData> {
 public:
  static constexpr std::uint32_t kVersion = 4;
  const char* name() const override { return "LoadingScreen"; }
  std::uint32_t version() const override { return kVersion; }
  void visit(sei::USER* user, LoadingScreenEIData* record) override {
    user->visitText("flashName", record->flashName, LoadingScreenEIData::kNameCapacity, -1);
    user->visitText("movieName", record->movieName, LoadingScreenEIData::kNameCapacity, -1);
  }
};

}  // namespace game
