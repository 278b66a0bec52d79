#pragma once

// Compiled data at the game's start: each type's layout was checked when it
// registered; the start-up sorts the type table, writes its dump
// "<program file name>.typesTable.txt" into folder (none without a folder)
// and marks compiled data as started.
namespace datacompile {

void startup(const char* folder, const char* programPath);
void shutdown();
bool isStarted();

}  // namespace datacompile
