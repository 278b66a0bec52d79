#include "setup/items/choice_items.h"

#include "core/cstl/strings.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/items/item_io.h"

namespace gsf2 {

namespace {

bool is(const char* keyword, const char* word) { return cstl::compareNoCase(keyword, word) == 0; }

constexpr int kEntryCapacity = 256;

// Appends to the list, making it on the first entry; the list grows as needed.
bool addEntry(DLG_STRING_LIST& list, const char* text, std::int32_t value) {
  if (!list) list = std::make_shared<std::vector<DLG_STRING_ENTRY>>();
  list->push_back(DLG_STRING_ENTRY{text, value});
  return true;
}

}  // namespace

bool DLG_ITEM_COMBO_TEXT::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "String")) {
    char text[kEntryCapacity];
    return items::readQuoted(reader, text, sizeof text) && addEntry(own_.list, text, 0);
  }
  if (!is(keyword, "MaxLength")) return false;
  std::int32_t n = reader->ReadInt();
  if (n <= 0) return false;
  own_.maxLength = n;
  return true;
}

bool DLG_ITEM_COMBO_TEXT::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  if (own_.list)
    for (const DLG_STRING_ENTRY& e : *own_.list)
      if (!items::writeQuoted(writer, "String", e.text.c_str())) return false;
  return own_.maxLength == 0 || items::writeInts(writer, "MaxLength", &own_.maxLength, 1);
}

bool DLG_ITEM_COMBO_LIST::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (!is(keyword, "String")) return false;
  char text[kEntryCapacity];
  if (!items::readQuoted(reader, text, sizeof text)) return false;
  return addEntry(own_.list, text, reader->ReadInt());
}

bool DLG_ITEM_COMBO_LIST::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  if (!own_.list) return true;
  // "%d": a negative data value must read back.
  for (const DLG_STRING_ENTRY& e : *own_.list) {
    std::string line = "String \"" + e.text + "\" " + std::to_string(e.value);
    if (!items::writeLine(writer, line.c_str())) return false;
  }
  return true;
}

bool DLG_ITEM_SLIDER::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "IntRange")) {
    own_.intRange[0] = reader->ReadInt();
    own_.intRange[1] = reader->ReadInt();
  } else if (is(keyword, "FloatRange")) {
    own_.floatRange[0] = static_cast<float>(reader->ReadFloat());
    own_.floatRange[1] = static_cast<float>(reader->ReadFloat());
    own_.floatMode = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_SLIDER::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return own_.floatMode ? items::writeFloats(writer, "FloatRange", own_.floatRange, 2)
                        : items::writeInts(writer, "IntRange", own_.intRange, 2);
}

bool DLG_ITEM_EDIT_COLOR::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER*) {
  if (is(keyword, "Spin")) {
    own_.spin = true;
  } else if (is(keyword, "AlphaSpin")) {
    own_.alphaSpin = true;
  } else if (is(keyword, "AlphaSlider")) {
    own_.alphaSlider = true;
  } else {
    return false;
  }
  return true;
}

bool DLG_ITEM_EDIT_COLOR::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  return (!own_.spin || items::writeLine(writer, "Spin")) &&
         (!own_.alphaSpin || items::writeLine(writer, "AlphaSpin")) &&
         (!own_.alphaSlider || items::writeLine(writer, "AlphaSlider"));
}

template <int K>
DLG_ITEM* DLG_ITEM_BROWSE<K>::CloneInto(DIALOG_SECTION* dialog) const {
  auto* copy = static_cast<DLG_ITEM_BROWSE*>(Base::CloneInto(dialog));
  if (copy) copy->own_.defaultPath[0] = 0;
  return copy;
}

template <int K>
bool DLG_ITEM_BROWSE<K>::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "DefaultPath")) return items::readQuoted(reader, own_.defaultPath, sizeof own_.defaultPath);
  if (kFolder) return false;
  if (is(keyword, "Extension")) {
    char pattern[10];
    char description[kEntryCapacity];
    if (!items::readQuoted(reader, pattern, sizeof pattern) ||
        !items::readQuoted(reader, description, sizeof description))
      return false;
    if (!own_.extensions) own_.extensions = std::make_shared<std::vector<Extension>>();
    own_.extensions->push_back(Extension{pattern, description});
    return true;
  }
  if (!is(keyword, "Mode")) return false;
  char mode[100];
  if (!items::readQuoted(reader, mode, sizeof mode)) return false;
  if (is(mode, "Save")) own_.save = true;
  return true;
}

template <int K>
bool DLG_ITEM_BROWSE<K>::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  if (own_.defaultPath[0] && !items::writeQuoted(writer, "DefaultPath", own_.defaultPath)) return false;
  if (kFolder) return true;
  if (own_.extensions)
    for (const Extension& e : *own_.extensions) {
      std::string line = "Extension \"" + e.pattern + "\" \"" + e.description + "\"";
      if (!items::writeLine(writer, line.c_str())) return false;
    }
  return items::writeQuoted(writer, "Mode", own_.save ? "Save" : "Load");
}

template class DLG_ITEM_BROWSE<DLG_EDIT_FILE_BROWSE>;
template class DLG_ITEM_BROWSE<DLG_EDIT_PATH_BROWSE>;

}  // namespace gsf2
