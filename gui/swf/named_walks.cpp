/*
 * Resolves a name to a descendant within one instance block, then reads or changes the text
 * character found there. The text functions go through findText, which joins the name search to
 * the asText conversion, so a missing name and a character of another kind look the same to the
 * caller. Nothing is cached between calls: each one repeats the search.
 */
#include "gui/swf/named_walks.h"

namespace swf {

Movie* findMovie(Charaster& root, std::byte* data, const char* name) {
  Charaster* found = root.findByName(data, name);
  return found ? found->asMovie() : nullptr;
}

Text* findText(Charaster& root, std::byte* data, const char* name) {
  Charaster* found = root.findByName(data, name);
  return found ? found->asText() : nullptr;
}

bool setTextColor(Charaster& root, std::byte* data, const char* name, std::uint32_t argb) {
  Text* text = findText(root, data, name);
  if (!text) return false;
  text->slice(data).color = argb;
  return true;
}

// The empty string also stands for a name that was not found, so a caller cannot tell the two
// cases apart.
const char* getText(Charaster& root, std::byte* data, const char* name) {
  Text* text = findText(root, data, name);
  if (!text || !text->slice(data).text) return "";
  return text->slice(data).text;
}

bool setSharedObject(Charaster& root, std::byte* data, const char* name, cstl::RefObject* object) {
  Text* text = findText(root, data, name);
  if (!text) return false;
  // Stored in the character itself, not in its slice of the block, so it holds for other instances
  // of the movie too; data only serves the search.
  text->shared = object;
  return true;
}

bool setText(Charaster& root, std::byte* data, const char* name, const char* text) {
  Text* found = findText(root, data, name);
  if (found) found->setText(data, text);
  return found != nullptr;
}

bool setTextWide(Charaster& root, std::byte* data, const char* name, const char16_t* text) {
  Text* found = findText(root, data, name);
  if (found) found->setTextWide(data, text);
  return found != nullptr;
}

bool setTextFont(Charaster& root, std::byte* data, const char* name, font3::Font* font) {
  Text* found = findText(root, data, name);
  if (found) found->setFont(data, font);
  return found != nullptr;
}

bool setTextAlignment(Charaster& root, std::byte* data, const char* name, std::int32_t horizontal,
                      std::int32_t vertical) {
  Text* found = findText(root, data, name);
  if (found) found->setAlignment(data, horizontal, vertical);
  return found != nullptr;
}

}  // namespace swf
