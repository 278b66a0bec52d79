#pragma once

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// The text tests run a second time under a comma-decimal locale
// (VEL_TEST_LOCALE, made in the build tree and reached through LOCPATH):
// the process locale is taken from the environment before any test runs.
inline bool adoptEnvironmentLocale() {
  std::setlocale(LC_ALL, "");
  return true;
}

// When a locale was asked for, it must really be in force, else the second
// run would prove nothing.
inline void expectAskedLocale() {
  const char* asked = std::getenv("VEL_TEST_LOCALE");
  if (!asked) GTEST_SKIP() << "no locale asked for";
  const char* current = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(current, asked);
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}
