/*
 * Picks the game's language from the locale variables, with English for a locale that is unset,
 * malformed or not in the table.
 */
#include <cstdlib>
#include <initializer_list>

#include "platform/service/service.h"

namespace service {

namespace {

struct LanguageName {
  char code[3];
  const char* name;
};

constexpr LanguageName kLanguages[] = {
    {"fr", "french"}, {"es", "spanish"}, {"de", "german"}, {"it", "italian"}, {"ru", "russian"},
};
constexpr char kDefaultLanguage[] = "english";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* currentLanguage() {
  const char* locale = nullptr;
  // An empty variable counts as unset, and the search goes on to the next one.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = std::getenv(variable);
    if (locale && *locale) break;
  }
  // With two characters known to be there, locale[2] is at worst the terminator, so reading it
  // stays inside the string.
  if (!locale || !locale[0] || !locale[1]) return kDefaultLanguage;
  // "de", "de_DE", "de.UTF-8", "de@euro": the two letters must stand alone.
  char after = locale[2];
  if (after != '\0' && after != '_' && after != '.' && after != '@') return kDefaultLanguage;
  for (const LanguageName& language : kLanguages)
    if (lowerAscii(locale[0]) == language.code[0] && lowerAscii(locale[1]) == language.code[1]) return language.name;
  return kDefaultLanguage;
}

}  // namespace service
