/*
 * Tests the sampled statistics and the manager that shows them. One test drives a single value
 * statistic through sampling, reset and cell formatting, and the other two go through the manager,
 * which must be created before get() is used and destroyed at the end so the next test can create
 * its own. A statistic reads its variable through a pointer, so the variable must outlive it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/stats/stat_manager.h"

namespace {

TEST(ValueStatTest, CellsFollowTheSamples) {
  std::int32_t value = 0;
  stats::ValueStat<std::int32_t> stat("fps", "%d", &value);
  char cell[32];
  stat.format(cell, sizeof cell, stats::kCurrent);
  EXPECT_STREQ(cell, "-");
  value = 5;
  stat.sample();
  stat.format(cell, sizeof cell, stats::kDiff);
  EXPECT_STREQ(cell, "-");  // needs two samples
  stat.format(cell, sizeof cell, stats::kTitle);
  EXPECT_STREQ(cell, "fps");
  // Twelve samples 1..12: the average covers the last ten (3..12).
  stat.reset();
  // The loop counter is the sampled variable, so sample() reads 1 to 12 in turn. The last ten add
  // up to 75, and 75 / 10 in integers gives the "7" expected below.
  for (value = 1; value <= 12; ++value) stat.sample();
  stat.format(cell, sizeof cell, stats::kAverage);
  EXPECT_STREQ(cell, "7");
  stat.format(cell, sizeof cell, stats::kMin);
  EXPECT_STREQ(cell, "1");  // the range is since the last reset
  stat.format(cell, sizeof cell, stats::kMax);
  EXPECT_STREQ(cell, "12");
  stat.format(cell, sizeof cell, stats::kDiff);
  EXPECT_STREQ(cell, "1");
  stat.reset();
  stat.format(cell, sizeof cell, stats::kMax);
  EXPECT_STREQ(cell, "-");
}

TEST(StatManagerTest, TablesComeAndGo) {
  ASSERT_TRUE(stats::StatManager::create());
  stats::StatManager* m = stats::StatManager::get();
  float f = 1.5f;
  std::vector<stats::ValueStat<float>*> made;
  // One pass more than there is room for: each new name needs its own table, and the last is
  // refused. A refused statistic still belongs to the caller, hence the delete.
  for (int i = 0; i < stats::kMaxTables + 1; ++i) {
    auto* s = new stats::ValueStat<float>("v", "%.1f", &f);
    bool added = m->addStat(s, ("table" + std::to_string(i)).c_str());
    EXPECT_EQ(added, i < stats::kMaxTables);
    if (!added) delete s;
  }
  EXPECT_EQ(m->tableCount(), stats::kMaxTables);
  stats::Stat* first = m->table(0)->stats[0];
  // Removal hands the statistic back to the caller. Its table held nothing else, so the table goes
  // too and "table1" moves down to index 0.
  m->removeStat(first);
  delete first;
  EXPECT_EQ(m->tableCount(), stats::kMaxTables - 1);
  EXPECT_STREQ(m->table(0)->name, "table1");
  m->toggle();
  m->toggle();
  EXPECT_FALSE(m->visible());
  stats::StatManager::destroy();  // deletes the statistics still registered
}

TEST(StatManagerTest, TextDisplay) {
  ASSERT_TRUE(stats::StatManager::create());
  std::uint32_t frames = 3;
  auto* s = new stats::ValueStat<std::uint32_t>("frames", "%u", &frames);
  stats::StatManager::get()->addStat(s, "Render");
  stats::StatManager::get()->sampleAll();
  // Room for a newline after each row and for the final terminator.
  char text[(stats::kDisplayWidth + 1) * stats::kDisplayHeight + 1];
  stats::StatManager::get()->formatText(text, sizeof text);
  std::vector<std::string> lines;
  for (const char* p = text; *p;) {
    const char* e = std::strchr(p, '\n');
    lines.emplace_back(p, e ? e : p + std::strlen(p));
    p = e ? e + 1 : p + std::strlen(p);
  }
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "+" + std::string(88, '-') + "+");
  EXPECT_NE(lines[1].find("Title"), std::string::npos);
  EXPECT_NE(lines[1].find("Average"), std::string::npos);
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3].find("!Render"), 0u);
  EXPECT_NE(lines[4].find("frames"), std::string::npos);
  EXPECT_NE(lines[4].find(" 3 "), std::string::npos);
  EXPECT_EQ(lines[5], lines[0]);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), static_cast<std::size_t>(stats::kDisplayWidth));
  stats::StatManager::destroy();
}

}  // namespace
