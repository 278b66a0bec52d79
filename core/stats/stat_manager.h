#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/stats/stat.h"

namespace stats {

inline constexpr int kMaxTables = 128;
inline constexpr int kMaxStatsPerTable = 128;
inline constexpr int kDisplayWidth = 90;   // characters
inline constexpr int kDisplayHeight = 40;  // lines

struct StatTable {
  char name[64];
  std::int32_t count;
  Stat* stats[kMaxStatsPerTable];
};

// One text of the display at a character cell, in its colour (ARGB).
using PieceVisitor = void (*)(void* user, int column, int row, const char* text, std::uint32_t argb);

// The toggle and reset keys of the display. The input library makes them
// (it owns the event group); the manager only asks which rose this frame.
class KeyBinding {
 public:
  virtual ~KeyBinding() = default;
  // Brings the keys up to this frame.
  virtual void update(float step) = 0;
  virtual bool toggleRose() = 0;
  virtual bool resetRose() = 0;
};

// The registry of on-screen statistics: named tables shown in the columns
// Title, Current, Average, Min, Max and Diff.
class StatManager : public cstl::Singleton<StatManager> {
 public:
  StatManager() = default;
  virtual ~StatManager();

  // False when the table or the statistic does not fit.
  bool addStat(Stat* stat, const char* table);
  void removeStat(Stat* stat);
  void resetAll();
  void sampleAll();
  void afterFrameAll();

  // Replaces the keys by a key of each number on the connected devices of
  // that kind. Defined in the input library, which callers then link.
  void bindKeys(std::int32_t kind, std::int32_t toggleKey, std::int32_t resetKey);
  // Without keys nothing; a rising toggle key flips the display, otherwise a
  // rising reset key resets every statistic.
  void update(float step);
  bool hasKeys() const { return keys_ != nullptr; }

  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  void toggle() { visible_ = !visible_; }

  int tableCount() const { return count_; }
  const StatTable* table(int i) const { return tables_[i]; }

  // Walks the display top to bottom as pieces of text on the character grid.
  void layout(PieceVisitor visit, void* user) const;
  // The display as plain text, one line of kDisplayWidth characters per row.
  std::size_t formatText(char* out, std::size_t capacity) const;

 private:
  int count_ = 0;
  StatTable* tables_[kMaxTables] = {};
  bool visible_ = false;
  KeyBinding* keys_ = nullptr;  // in the system default pool
};

}  // namespace stats
