/*
 * Accepts a section by answering true without looking at its arguments.
 */
#include "app/game/game/stub_import.h"

namespace game {

bool EIStubImport::OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t,
                                sbf2::DEBUG_INFO*) {
  return true;
}

}  // namespace game
