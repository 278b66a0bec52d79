/*
 * Checks the path helpers on plain character buffers: queries that leave the path alone, edits in
 * place, copies into a caller's buffer, and joins that resolve dot steps. Both slash kinds are
 * accepted as separators throughout. Results that would not fit a kMaxPath buffer are expected to
 * be refused with false.
 */
#include "core/vel/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace path = vel::path;

TEST(PathTest, Queries) {
  EXPECT_EQ(path::compare("Data/Tex\\A.TGA", "data\\tex/a.tga"), 0);
  EXPECT_LT(path::compare("abc", "abd"), 0);
  EXPECT_LT(path::compare("ab", "abc"), 0);
  EXPECT_GT(path::compare("abc", "ab"), 0);
  // Both separators sort alike, so equal paths sit on one side of any other.
  EXPECT_LT(path::compare("a\\b", "a1"), 0);
  // As raw bytes '/' (0x2F) lies below '1' (0x31) and a backslash (0x5C) above it, so both
  // expectations hold together because the backslash is ranked like the slash.
  EXPECT_LT(path::compare("a/b", "a1"), 0);

  struct Ext {
    const char* path;
    const char* ext;
  };
  // A dot counts when it stands inside the last component and not at its start: ".tex" has no
  // extension, nor has "a.b/c", whose dot belongs to the directory.
  for (Ext c : {Ext{".tex", ""}, Ext{"a.b/c", ""}, Ext{"dir.x\\file.tga", "tga"}, Ext{"", ""}, Ext{"a.", ""}}) {
    EXPECT_STREQ(path::getExtension(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(path::getExtension(nullptr), nullptr);

  EXPECT_STREQ(path::getFileName("a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(path::getFileName("name"), "name");
  EXPECT_STREQ(path::getFileName("dir/"), "");

  struct Rel {
    const char* path;
    bool relative;
  };
  // A bare name or a leading dot makes a path relative here; "a/b" has a separator and no leading
  // dot, so it does not count as relative.
  for (Rel c : {Rel{"file.txt", true}, Rel{"..\\x", true}, Rel{"", true}, Rel{".", true}, Rel{"..", true},
                Rel{"./a/b", true}, Rel{"\\x\\y", false}, Rel{"C:\\x", false}, Rel{"a/b", false}}) {
    EXPECT_EQ(path::isRelative(c.path), c.relative) << c.path;
  }
  EXPECT_FALSE(path::isRelative(nullptr));
  EXPECT_TRUE(path::hasDriveLetter("C:"));
  EXPECT_FALSE(path::hasDriveLetter("C"));
}

TEST(PathTest, EditsInPlace) {
  struct Change {
    const char* path;
    const char* ext;
    const char* result;
  };
  // The new extension may come with or without its dot, and null takes the old one away.
  for (Change c : {Change{"a\\b.tga", ".dds", "a\\b.dds"}, Change{"a\\b", "dds", "a\\b.dds"},
                   Change{"a\\b.tga", nullptr, "a\\b"}, Change{"a\\b", nullptr, "a\\b"}}) {
    char buffer[path::kMaxPath];
    std::strcpy(buffer, c.path);
    EXPECT_TRUE(path::changeExtension(buffer, c.ext));
    EXPECT_STREQ(buffer, c.result);
  }
  char longPath[path::kMaxPath];
  // 257 characters and ".dds" would make 261, which is refused; the path must then still have its
  // old length.
  std::memset(longPath, 'a', 257);
  longPath[257] = '\0';
  EXPECT_FALSE(path::changeExtension(longPath, "dds"));
  EXPECT_EQ(std::strlen(longPath), 257u);

  char buffer[path::kMaxPath] = "a/b\\c";
  // The result is an empty string, not the "c" that was cut off. Null is kept for a path without a
  // separator, which stays as it was.
  EXPECT_STREQ(path::cutLastComponent(buffer), "");
  EXPECT_STREQ(buffer, "a/b");
  char bare[] = "name";
  EXPECT_EQ(path::cutLastComponent(bare), nullptr);
  EXPECT_STREQ(bare, "name");

  char trailing[] = "dir/";
  EXPECT_TRUE(path::removeTrailingSeparator(trailing));
  EXPECT_STREQ(trailing, "dir");
  char empty[] = "";
  EXPECT_FALSE(path::removeTrailingSeparator(empty));

  char mixed[] = "a\\b/c";
  // A separator of 0 selects the backslash.
  EXPECT_TRUE(path::normalizeSeparators(mixed, 0));
  EXPECT_STREQ(mixed, "a\\b\\c");
  EXPECT_TRUE(path::normalizeSeparators(mixed, '/'));
  EXPECT_STREQ(mixed, "a/b/c");
}

TEST(PathTest, Copies) {
  char out[path::kMaxPath];
  EXPECT_TRUE(path::getDirectory(out, "a/b/c.txt"));
  EXPECT_STREQ(out, "a/b");
  EXPECT_TRUE(path::getDirectory(out, "dir/"));
  EXPECT_STREQ(out, "dir");
  EXPECT_TRUE(path::getDirectory(out, "name"));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(path::copyExtension(out, "x.tga"));
  EXPECT_STREQ(out, "tga");
  EXPECT_FALSE(path::copyFileName(out, nullptr));

  path::splitRoot("C:/data/x", out);
  EXPECT_STREQ(out, "C:");
  // The root of a network path takes in both server and share.
  path::splitRoot("\\\\server\\share\\dir\\f", out);
  EXPECT_STREQ(out, "\\\\server\\share");
}

TEST(PathTest, AppendAndCombine) {
  struct Join {
    const char* base;
    const char* relative;
    bool ok;
    const char* result;
  };
  // A leading ".." removes the last component of the base, so "a\\b" with "..\\c" gives "a\\c". A
  // separator on both sides of the join is reduced to one.
  const Join appends[] = {
      {"scenes", "menu/menu.sbf", true, "scenes/menu/menu.sbf"},
      {"a\\b", "..\\c", true, "a\\c"},
      {"a\\b", "./c", true, "a\\b\\c"},
      {"", "x", true, "x"},
      {"dir/", "/x", true, "dir/x"},
  };
  for (const Join& j : appends) {
    char buffer[path::kMaxPath];
    std::strcpy(buffer, j.base);
    EXPECT_EQ(path::append(buffer, j.relative), j.ok) << j.base << " + " << j.relative;
    if (j.ok) {
      EXPECT_STREQ(buffer, j.result);
    }
  }

  // Going up past a drive root fails, while a base without a root runs out quietly: "x\\y" with
  // two steps up and "z" gives "z". Two ".." cannot cancel each other, so both stay. Failing cases
  // have a null result because the buffer is not compared.
  const Join combines[] = {
      {"C:\\", "..\\x", false, nullptr},
      {nullptr, "a/./b", true, "./a/b"},
      {"x\\y\\", "..\\z", true, "x\\z"},
      {"x\\y", "..\\..\\z", true, "z"},
      {"name", "..\\z", true, "z"},
      {"..", "..", true, "..\\..\\"},
      {"base", nullptr, true, "base"},
  };
  for (const Join& j : combines) {
    char buffer[path::kMaxPath];
    // Null has to be replaced here, since a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string(j.base ? j.base : "(null)") + " + " + (j.relative ? j.relative : "(null)"));
    EXPECT_EQ(path::combine(buffer, j.base, j.relative), j.ok);
    if (j.ok) {
      EXPECT_STREQ(buffer, j.result);
    }
  }
  char buffer[path::kMaxPath];
  EXPECT_FALSE(path::combine(buffer, nullptr, nullptr));
}

TEST(PathTest, LongInputsNeverOverflow) {
  std::string longName(300, 'n');
  char buffer[path::kMaxPath] = "dir";
  EXPECT_FALSE(path::append(buffer, longName.c_str()));
  char out[path::kMaxPath];
  EXPECT_FALSE(path::combine(out, "dir", longName.c_str()));
  EXPECT_FALSE(path::copyFileName(out, longName.c_str()));
  // The added leading slash makes 260 characters plus the terminator, one byte more than the
  // 258-character name that is accepted in the next test.
  EXPECT_FALSE(path::toRootedForwardSlashes(std::string(259, 'n').c_str(), out));
  EXPECT_STREQ(out, "");
}

TEST(PathTest, RootedForwardSlashesForTheMounts) {
  struct Case {
    const char* path;
    const char* result;
  };
  // Empty and "." steps vanish, even in a row: "a/.//./b" becomes "/a/b". One trailing slash
  // survives, as in "/scenes/".
  const Case cases[] = {{"", "/"},
                        {"scenes", "/scenes"},
                        {"/scenes/", "/scenes/"},
                        {"\\data\\.\\x", "/data/x"},
                        {"a/././b", "/a/b"},
                        {"a/.//./b", "/a/b"},
                        {"//a////b", "/a/b"},
                        {"./a", "/a"}};
  for (const Case& c : cases) {
    char out[path::kMaxPath];
    ASSERT_TRUE(path::toRootedForwardSlashes(c.path, out)) << c.path;
    EXPECT_STREQ(out, c.result) << c.path;
  }
  char out[path::kMaxPath];
  EXPECT_FALSE(path::toRootedForwardSlashes(nullptr, out));
  EXPECT_TRUE(path::toRootedForwardSlashes(std::string(258, 'n').c_str(), out));
}

}  // namespace
