/*
 * Keeps statistics in named tables and draws them as a text grid. layout walks the grid and hands
 * each piece to a visitor, so the same walk serves a renderer and formatText, which supplies
 * putPiece as its visitor. Registered statistics belong to the manager until removeStat hands them
 * back. Sampling and resetting run over the tables in the order of registration, which is also the
 * order of display.
 */
#include "core/stats/stat_manager.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"

namespace stats {

namespace {

constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;

struct ColumnLayout {
  const char* head;
  float fraction;
  std::uint32_t selector;
};

constexpr float kNumberColumn = 0.13333334f;

// The Title column takes what the five number columns leave, in single precision.
constexpr float titleFraction() {
  float f = 1.0f;
  for (int i = 0; i < 5; ++i) f -= kNumberColumn;
  return f;
}

constexpr ColumnLayout kColumns[6] = {
    {"Title", titleFraction(), kTitle}, {"Current", kNumberColumn, kCurrent}, {"Average", kNumberColumn, kAverage},
    {"Min", kNumberColumn, kMin},       {"Max", kNumberColumn, kMax},         {"Diff", kNumberColumn, kDiff},
};

// Answers the first cell of a column by adding up the fractions before it and cutting to a whole
// cell. The edges are 0, 30, 42, 54, 66, 78 and 90, the last being one past the grid.
int columnEdge(int column) {
  float sum = 0;
  for (int i = 0; i < column; ++i) sum += kColumns[i].fraction;
  return static_cast<int>(sum * kDisplayWidth);
}

// Starts one cell past the edge, which the separator occupies. "Min" in column 3 has left 55 and
// width 11, so it starts at 59. Text wider than the column starts at left and is not cut here.
void centred(PieceVisitor visit, void* user, int column, int row, const char* text, std::uint32_t argb) {
  int left = columnEdge(column) + 1;
  int width = columnEdge(column + 1) - left;
  int n = static_cast<int>(std::strlen(text));
  visit(user, left + (width > n ? (width - n) / 2 : 0), row, text, argb);
}

// One piece a cell: a renderer whose cells are as wide as the widest glyph
// would draw one string of dashes narrower than the table.
void border(PieceVisitor visit, void* user, int row) {
  visit(user, 0, row, "+", kYellow);
  for (int column = 1; column < kDisplayWidth - 1; ++column) visit(user, column, row, "-", kYellow);
  visit(user, kDisplayWidth - 1, row, "+", kYellow);
}

// Without allColumns the number columns merge into one field, as table names and text-only rows
// need. Edge 6 is 90, outside the grid, so the last mark moves back to cell 89.
void separators(PieceVisitor visit, void* user, int row, bool allColumns) {
  visit(user, 0, row, "!", kWhite);
  if (allColumns)
    for (int c = 1; c <= 6; ++c) visit(user, columnEdge(c) - (c == 6 ? 1 : 0), row, "!", kWhite);
  else {
    visit(user, columnEdge(1), row, "!", kWhite);
    visit(user, kDisplayWidth - 1, row, "!", kWhite);
  }
}

// Frees the table's memory alone; the statistics it points to are left untouched.
void freeTable(StatTable* t) { mem::systemDefaultPool()->free(t, mem::ownCodeAddress(), mem::kKindRaw); }

struct Grid {
  char* out;
  std::size_t capacity;
};

// Copies a piece into rows of 91 bytes, so row 2, column 5 lands at 187. Text stops before cell
// 90, which holds the newline, and bytes past the capacity are dropped.
void putPiece(void* user, int column, int row, const char* text, std::uint32_t) {
  auto* g = static_cast<Grid*>(user);
  std::size_t stride = kDisplayWidth + 1;
  for (int i = 0; text[i] && column + i < kDisplayWidth; ++i) {
    std::size_t at = static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column + i);
    if (at < g->capacity) g->out[at] = text[i];
  }
}

}  // namespace

StatManager::~StatManager() {
  mem::deleteFromPool(keys_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  for (int t = 0; t < count_; ++t) {
    // Registered statistics must therefore come from new, and the same one must not be registered
    // twice, or it would be deleted twice.
    for (int s = 0; s < tables_[t]->count; ++s) delete tables_[t]->stats[s];
    freeTable(tables_[t]);
  }
}

// Finds the table by name or makes it on first use. On false the statistic is not stored and stays
// with the caller.
bool StatManager::addStat(Stat* stat, const char* name) {
  if (!stat || !name) return false;
  StatTable* table = nullptr;
  for (int t = 0; t < count_ && !table; ++t)
    if (cstl::strCompare(tables_[t]->name, name) == 0) table = tables_[t];
  if (!table) {
    if (count_ >= kMaxTables) return false;
    table = static_cast<StatTable*>(
        mem::systemDefaultPool()->allocate(sizeof(StatTable), 16, mem::ownCodeAddress(), mem::kKindRaw));
    if (!table) return false;
    // Sets count to 0 and clears the pointers before the table is used.
    std::memset(table, 0, sizeof *table);
    cstl::copyStringBounded(table->name, name, sizeof table->name);
    tables_[count_++] = table;
  }
  if (table->count >= kMaxStatsPerTable) return false;
  table->stats[table->count++] = stat;
  return true;
}

// Takes the statistic out without deleting it. Closing the gap keeps the display order: removing
// index 1 of 5 moves 3 pointers. A table that becomes empty is freed and its slot closed the same
// way.
void StatManager::removeStat(Stat* stat) {
  for (int t = 0; t < count_; ++t) {
    StatTable* table = tables_[t];
    for (int s = 0; s < table->count; ++s) {
      if (table->stats[s] != stat) continue;
      std::memmove(table->stats + s, table->stats + s + 1, sizeof(Stat*) * static_cast<std::size_t>(table->count - s - 1));
      if (--table->count == 0) {
        freeTable(table);
        std::memmove(tables_ + t, tables_ + t + 1, sizeof(StatTable*) * static_cast<std::size_t>(count_ - t - 1));
        tables_[--count_] = nullptr;
      }
      // The table may be gone by now, so the loops must not go on.
      return;
    }
  }
}

void StatManager::resetAll() {
  for (int t = 0; t < count_; ++t)
    for (int s = 0; s < tables_[t]->count; ++s) tables_[t]->stats[s]->reset();
}

void StatManager::update(float step) {
  if (!keys_) return;
  keys_->update(step);
  if (keys_->toggleRose())
    toggle();
  else if (keys_->resetRose())
    resetAll();
}

void StatManager::sampleAll() {
  for (int t = 0; t < count_; ++t)
    for (int s = 0; s < tables_[t]->count; ++s) tables_[t]->stats[s]->sample();
}

void StatManager::afterFrameAll() {
  for (int t = 0; t < count_; ++t)
    for (int s = 0; s < tables_[t]->count; ++s) tables_[t]->stats[s]->afterFrame();
}

// Rows 0 to 2 hold the border, the heads and another border; tables follow from row 3. Two tables
// of one statistic each fill rows 3 to 6, and the closing border goes to row 7.
void StatManager::layout(PieceVisitor visit, void* user) const {
  int row = 0;
  border(visit, user, row++);
  separators(visit, user, row, true);
  for (int c = 0; c < 6; ++c) centred(visit, user, c, row, kColumns[c].head, kWhite);
  ++row;
  border(visit, user, row++);
  // Reused for each cell, so a visitor has to draw or copy the text before it returns.
  char cell[128];
  // Stops at row 39, which is kept for the closing border; tables and statistics beyond it are not
  // shown.
  for (int t = 0; t < count_ && row < kDisplayHeight - 1; ++t) {
    const StatTable* table = tables_[t];
    // A table with an empty name is hidden, though its statistics are still sampled.
    if (!table->name[0]) continue;
    separators(visit, user, row, false);
    visit(user, 1, row++, table->name, kRed);
    for (int s = 0; s < table->count && row < kDisplayHeight - 1; ++s, ++row) {
      const Stat* stat = table->stats[s];
      separators(visit, user, row, stat->columns() != kTextOnly);
      stat->format(cell, sizeof cell, kTitle);
      centred(visit, user, 0, row, cell, kWhite);
      if (stat->columns() == kTextOnly) {
        stat->format(cell, sizeof cell, kCurrent);
        // Starts right after the title's separator and may run across all the number columns.
        visit(user, columnEdge(1) + 1, row, cell, kWhite);
        continue;
      }
      for (int c = 1; c < 6; ++c) {
        stat->format(cell, sizeof cell, kColumns[c].selector);
        centred(visit, user, c, row, cell, kWhite);
      }
    }
  }
  border(visit, user, row);
}

std::size_t StatManager::formatText(char* out, std::size_t capacity) const {
  if (capacity == 0) return 0;
  std::size_t stride = kDisplayWidth + 1;
  // Whole rows only: a capacity of 1000 gives 10 rows of 91 bytes, and the layout's further rows
  // are dropped by putPiece.
  std::size_t rows = capacity / stride;
  if (rows > static_cast<std::size_t>(kDisplayHeight)) rows = kDisplayHeight;
  std::memset(out, ' ', rows * stride);
  for (std::size_t r = 0; r < rows; ++r) out[r * stride + kDisplayWidth] = '\n';
  Grid grid{out, rows * stride};
  layout(putPiece, &grid);
  // Cut after the last row the layout drew.
  std::size_t used = 0;
  for (std::size_t r = 0; r < rows; ++r)
    if (out[r * stride] != ' ') used = (r + 1) * stride;
  // When the rows fill the buffer exactly, the terminator replaces the last newline.
  out[used < capacity ? used : capacity - 1] = '\0';
  return used;
}

}  // namespace stats
