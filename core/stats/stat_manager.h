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
};

}  // namespace stats
