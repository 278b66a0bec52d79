#pragma once

#include <cstddef>
#include <cstdint>

namespace stats {

// Column selectors of the display: which cells a statistic can fill.
enum Column : std::uint32_t {
  kTitle = 0,
  kDiff = 2,
  kMin = 4,
  kMax = 8,
  kAverage = 16,
  kCurrent = 32,
};

inline constexpr std::uint32_t kTextOnly = kCurrent;  // shows one text in the Current column

// A statistic shown by the manager. The code that registers one supplies it.
class Stat {
 public:
  Stat(const char* title, const char* format, std::uint32_t columns);
  virtual ~Stat() = default;

  virtual void reset() = 0;
  virtual void sample() = 0;     // first per-frame pass
  virtual void afterFrame() {}   // second per-frame pass
  // Writes the cell text of one column; "-" where the statistic has nothing to show.
  virtual void format(char* out, std::size_t capacity, std::uint32_t column) const = 0;

  const char* title() const { return title_; }
  std::uint32_t columns() const { return columns_; }

 protected:
  char title_[64];
  char format_[64];
  std::uint32_t columns_;
};

// Watches a value: keeps its last ten samples and the range since the last reset.
template <typename T>
class ValueStat : public Stat {
 public:
  static constexpr int kHistory = 10;

  ValueStat(const char* title, const char* format, const T* watched)
      : Stat(title, format, kCurrent | kAverage | kMin | kMax | kDiff), watched_(watched) {}

  void reset() override {
    count_ = 0;
    seen_ = false;
  }
  void sample() override { push(*watched_); }
  void push(T value);
  void format(char* out, std::size_t capacity, std::uint32_t column) const override;

  int sampleCount() const { return count_; }

 private:
  T at(int back) const { return history_[(next_ + kHistory - 1 - back) % kHistory]; }
  void print(char* out, std::size_t capacity, T value) const;

  const T* watched_;
  T history_[kHistory] = {};
  int next_ = 0;
  int count_ = 0;
  bool seen_ = false;
  T min_{};
  T max_{};
};

extern template class ValueStat<std::int32_t>;
extern template class ValueStat<std::uint32_t>;
extern template class ValueStat<float>;

}  // namespace stats
