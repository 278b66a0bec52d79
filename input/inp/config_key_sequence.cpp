/*
 * Connects the key sequence handler to the configuration service, taking the sequence from it and
 * passing reported names to its implementation. Without a service the base receives null; without
 * an implementation the report is dropped.
 */
#include "input/inp/config_key_sequence.h"

#include "app/game/gprj/config_params.h"
#include "app/game/gprj/config_params_imp.h"

namespace inp {

namespace {
const char* configSequence() {
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  return config ? config->KeySequence() : nullptr;
}
}  // namespace

ConfigKeySequence::ConfigKeySequence() : HandleKeySeq(configSequence()) {}

bool ConfigKeySequence::wanted() { return configSequence() != nullptr; }

void ConfigKeySequence::onSequence(const char* name) {
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  if (gprj::_CONFIG_PARAMS_IMP* imp = config ? config->Implementation() : nullptr) imp->onSequence(name);
}

}  // namespace inp
