#pragma once

#include <string>

// The game script's dictionary, asked through the main script state: its
// global "GetDictionaryLocalValue" (dictionary, key). Every answer is empty,
// 0 or false when there is no script state or the call fails.
namespace gs {

void callDictionary(const char* dictionary, const char* key);
std::string getDictionaryString(const char* dictionary, const char* key);
float getDictionaryNumber(const char* dictionary, const char* key);
bool getDictionaryBool(const char* dictionary, const char* key);
// The field "key" of what the global "gle_create" NAME "Instance" answers.
std::string getInstanceKey(const char* name);

}  // namespace gs
