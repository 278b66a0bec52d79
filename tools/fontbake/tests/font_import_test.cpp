/*
 * Writes fonts into scene files, loads them through the real loader, and checks what the font
 * library then holds. Most tests build a two-glyph font in memory, serialize it with sectionOf,
 * let FontScene wrap it with an atlas, and load it into a numbered scene slot. Fonts live as long
 * as their scene, so resetting a slot or clearing the scenes is how a test unloads them. Entry
 * counts include the library's default font, so an otherwise empty library reports 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font_scene.h"
#include "gfx/font/font.h"

namespace {

using fontbaketest::FontScene;
using font3::FontData;
using font3::FontLibrary;

using FontPtr = std::unique_ptr<FontData, void (*)(FontData*)>;

// A font of glyphs A and B (A kerning against B) named `name`, spacing as given.
FontPtr smallFont(const std::string& name, std::int32_t spacing = 0) {
  // The glyph count is fixed here, so both entries below exist before they are filled.
  FontPtr f(FontData::create(name.c_str(), 2), &FontData::destroy);
  const int codes[] = {65, 66};
  for (int i = 0; i < 2; ++i) {
    font3::Glyph& g = f->glyphs[i];
    g.code = codes[i];
    // A takes columns 0 to 2 and B columns 2 to 4, both rows 0 to 4, so the two cells just fill
    // the 4 x 4 atlas that FontScene writes.
    g.left = i * 2;
    g.right = i * 2 + 2;
    g.top = 0;
    g.bottom = 4;
    g.baseline = 3;
  }
  // Pairs must be sorted by the second character's code. 67 has no glyph in this font; the pair is
  // there so that the malformed-font test has two entries to put out of order.
  const font3::GlyphKerning pairs[] = {{66, -1}, {67, 1}};
  f->setKerning(0, pairs, 2);
  f->finish();
  f->spacing = spacing;
  f->designWidth = 2;
  return f;
}

// The texture argument is the reference to the atlas section that the font section will store. A
// failed write is recorded without stopping the caller, because ASSERT_ can't be used in a
// function that returns a value.
std::vector<std::uint8_t> sectionOf(const FontData& font, std::uint32_t texture) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tools::fontbake::writeFontSection(font, texture, &bytes, &error)) << error;
  return bytes;
}

TEST(FontImportTest, ABakedFontLoadsWithItsTextureAndLaysOutAsBaked) {
  FontScene scene;
  tools::fontbake::Options options;
  options.fontPath = DEJAVU_SANS;
  options.name = "Sans";
  options.designWidth = 1280;
  tools::fontbake::Baked baked;
  tools::fontbake::Output out;
  std::string error;
  ASSERT_TRUE(tools::fontbake::bake(options, &baked, &error)) << error;
  ASSERT_TRUE(tools::fontbake::writeFont(baked, options, "fonts/sans.tex", &out, &error)) << error;
  scene.dir.write("sans.sbf", std::string(out.scene.begin(), out.scene.end()));
  // The pixel file has to lie under the very path passed to writeFont, which is the name the
  // loaded texture carries.
  scene.dir.write("fonts/sans.tex", std::string(out.pixels.begin(), out.pixels.end()));
  ASSERT_EQ(scene.load("sans"), 0) << scene.reports.text();
  EXPECT_EQ(scene.library().entryCount(), 2u);
  // Names are matched without regard to case: the font was baked as "Sans".
  font3::Font* font = scene.library().createFont("SANS");
  ASSERT_NE(font, nullptr);
  const auto* texture = static_cast<const gfx::tex::Texture*>(font->getData()->getTexture().get());
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->name, "fonts/sans.tex");
  EXPECT_EQ(texture->width, baked.atlasWidth);
  EXPECT_TRUE(gfx::tex::getDeviceTexture(texture));

  // A second font is made from the same bake without going through a file, so equal widths show
  // that writing and loading lost nothing that layout uses.
  FontPtr local(tools::fontbake::makeFontData(baked, options), &FontData::destroy);
  font3::Font reference(local.get(), platform::gpu::Viewport{});
  for (const char16_t* text : {u"AV To Wa Ty.", u"Съешь же ещё"}) {
    float loaded = 0, made = 0;
    layoutTextWithKerning(*font, text, &loaded, nullptr, nullptr, -1);
    layoutTextWithKerning(reference, text, &made, nullptr, nullptr, -1);
    EXPECT_EQ(loaded, made);
  }
  scene.library().setScreenMode({0, 0, 640, 480, 0.0f, 1.0f});
  // Screen width over design width: 640 / 1280.
  EXPECT_EQ(font->getScale(), 0.5f);
  EXPECT_TRUE(scene.library().releaseFont(font));
  scene.scenes.clear();
  // Unloading the scene takes out the baked font and leaves the default one.
  EXPECT_EQ(scene.library().entryCount(), 1u);
}

TEST(FontImportTest, TheScreenModeRescalesOnlyWhenItChanges) {
  FontScene scene;
  FontPtr f = smallFont("S");
  scene.write("s", {12}, [&](std::size_t, std::uint32_t t) { return sectionOf(*f, t); });
  ASSERT_EQ(scene.load("s"), 0) << scene.reports.text();
  font3::Font* font = scene.library().createFont("s");
  ASSERT_NE(font, nullptr);
  scene.library().setScreenMode({0, 0, 3, 2, 0.0f, 1.0f});
  font->setSize(2.0f);
  // Size times screen width over design width: 2 * 3 / 2.
  EXPECT_EQ(font->getScale(), 3.0f);
  // The loaded record changes under the instance: an equal mode must not look at it.
  auto* data = const_cast<FontData*>(font->getData());
  // Halving the design width would double the scale if anything recomputed it, which makes a
  // needless rescale visible.
  data->designWidth = 1;
  scene.library().setScreenMode({0, 0, 3, 2, 0.0f, 1.0f});
  EXPECT_EQ(font->getScale(), 3.0f);
  // One differing field is enough to make the mode new. The scale is now worked out from the
  // altered record: 2 * 3 / 1 = 6.
  scene.library().setScreenMode({0, 0, 3, 2, 0.5f, 1.0f});
  EXPECT_EQ(font->getScale(), 6.0f);
  EXPECT_EQ(font->getSize(), 2.0f);
  // Puts the loaded record back as the file had it before the scene is unloaded.
  data->designWidth = 2;
}

TEST(FontImportTest, UnloadingMovesTheLastFontIntoTheSlot) {
  FontScene scene;
  // The two fonts named Dup differ in spacing, 1 and 2, which tells the test which of them a
  // lookup found.
  FontPtr one = smallFont("One"), dup1 = smallFont("Dup", 1), two = smallFont("Two"), dup2 = smallFont("Dup", 2);
  scene.write("a", {12}, [&](std::size_t, std::uint32_t t) { return sectionOf(*one, t); });
  scene.write("b", {12, 12}, [&](std::size_t i, std::uint32_t t) { return sectionOf(i ? *two : *dup1, t); });
  scene.write("c", {12}, [&](std::size_t, std::uint32_t t) { return sectionOf(*dup2, t); });
  ASSERT_EQ(scene.load("a", 0), 0) << scene.reports.text();
  ASSERT_EQ(scene.load("b", 1), 0) << scene.reports.text();
  ASSERT_EQ(scene.load("c", 2), 0) << scene.reports.text();
  // The slots are now: default, One, Dup (1), Two, Dup (2).
  ASSERT_EQ(scene.library().entryCount(), 5u);
  font3::Font* before = scene.library().createFont("dup");
  ASSERT_NE(before, nullptr);
  // Of two fonts with the same name the one in the lower slot is found, here slot 2 before slot 4.
  EXPECT_EQ(before->getData()->getSpacing(), 1);

  // Frees slot 1, and the last entry, Dup (2), moves into it. The order becomes default, Dup (2),
  // Dup (1), Two, so the same lookup now finds the other Dup.
  scene.scenes[0].reset();
  ASSERT_EQ(scene.library().entryCount(), 4u);
  EXPECT_STREQ(scene.library().entryAt(1).data->getName(), "Dup");
  font3::Font* after = scene.library().createFont("DUP");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->getData()->getSpacing(), 2);
  EXPECT_EQ(scene.library().createFont("One"), nullptr);
}

// Run under AddressSanitizer: an instance kept past its font's unloading
// must read only the default font from then on.
TEST(FontImportTest, AnInstanceOfAnUnloadedFontDrawsTheDefaultFont) {
  FontScene scene;
  FontPtr f = smallFont("Gone", 5);
  scene.write("g", {12}, [&](std::size_t, std::uint32_t t) { return sectionOf(*f, t); });
  ASSERT_EQ(scene.load("g"), 0) << scene.reports.text();
  font3::Font* font = scene.library().createFont("gone");
  ASSERT_NE(font, nullptr);
  font->setSize(1.0f);
  // The font is unloaded while the instance is still held.
  scene.scenes.clear();
  EXPECT_EQ(font->getData(), scene.library().defaultFontData());
  float width = 0, ascent = 0, descent = 0;
  layoutTextWithKerning(*font, "AB", &width, &ascent, &descent, -1);
  EXPECT_EQ(width, 22.0f);
  EXPECT_EQ(ascent, 26.0f);
  EXPECT_NE(font->drawString("AB", 0, 0, 0, -1, nullptr), nullptr);
  // The library must still know the instance after its font is gone.
  EXPECT_TRUE(scene.library().releaseFont(font));
}

TEST(FontImportTest, WithoutADefaultFontAnOrphanDrawsNothing) {
  FontScene scene;
  // Replaces the library that FontScene made with one that has no default font. The scene's
  // library() asks for the current one at each call, and its destructor destroys whichever is
  // there.
  font3::FontLibrary::destroy();
  ASSERT_TRUE(font3::FontLibrary::create(1u << 16, false));
  FontPtr f = smallFont("Gone");
  scene.write("g", {12}, [&](std::size_t, std::uint32_t t) { return sectionOf(*f, t); });
  ASSERT_EQ(scene.load("g"), 0) << scene.reports.text();
  font3::Font* font = scene.library().createFont("Gone");
  ASSERT_NE(font, nullptr);
  scene.scenes.clear();
  EXPECT_EQ(font->findGlyph('A'), nullptr);
  // With no font to fall back on, drawing returns null, where an orphan with a default font gets a
  // non-null result.
  EXPECT_EQ(font->drawString("AB", 0, 0, 0, -1, nullptr), nullptr);
}

TEST(FontImportTest, AnotherVersionAndA257thFontAreRefused) {
  {
    // The block ends this scene before the next begins, because both would use the one global font
    // library.
    FontScene scene;
    FontPtr f = smallFont("V");
    // Only the version number is off; the bytes are those of a good section.
    scene.write("v", {11}, [&](std::size_t, std::uint32_t t) { return sectionOf(*f, t); });
    EXPECT_NE(scene.load("v"), 0);
    EXPECT_NE(scene.reports.text().find("version 11 is declined"), std::string::npos) << scene.reports.text();
    EXPECT_EQ(scene.library().entryCount(), 1u);
  }
  FontScene scene;
  FontPtr f = smallFont("Many");
  std::vector<std::uint8_t> bytes;
  // 255 fonts and the default one fill the library's 256 places exactly.
  scene.write("full", std::vector<std::uint32_t>(255, 12), [&](std::size_t, std::uint32_t t) {
    // The sections in a file share one atlas and so one reference, which lets a single serialized
    // font serve for all of them.
    if (bytes.empty()) bytes = sectionOf(*f, t);
    return bytes;
  });
  scene.write("more", {12}, [&](std::size_t, std::uint32_t t) { return sectionOf(*f, t); });
  ASSERT_EQ(scene.load("full", 0), 0) << scene.reports.text();
  EXPECT_EQ(scene.library().entryCount(), 256u);
  EXPECT_NE(scene.load("more", 1), 0);
  EXPECT_NE(scene.reports.text().find("256 are loaded already"), std::string::npos);
  EXPECT_EQ(scene.library().entryCount(), 256u);
}

// Each image breaks one promise findGlyph or the kerning search relies on.
TEST(FontImportTest, MalformedFontsAreRefused) {
  // Each case damages the font in memory before it is written, or cuts the written bytes short,
  // and names a part of the report it expects. With two glyphs the valid indices are 0 and 1, so a
  // table entry of 2 is the first bad one.
  const struct {
    const char* what;
    void (*spoil)(FontData&);
    bool truncate;
    const char* reason;
  } cases[] = {
      {"a table entry past the glyphs", [](FontData& f) { f.characters->entries[0x43] = 2; }, false, "names glyph 2"},
      {"a table entry far past the glyphs", [](FontData& f) { f.characters->entries[0xFFFE] = 0xFFFE; }, false,
       "names glyph"},
      {"kerning out of order", [](FontData& f) { std::swap(f.glyphs[0].kerning->pairs[0], f.glyphs[0].kerning->pairs[1]); },
       false, "not sorted"},
      {"no character table", [](FontData& f) { f.characters = nullptr; }, false, "no character table"},
      {"a truncated table", [](FontData&) {}, true, ""},
  };
  for (const auto& c : cases) {
    FontScene scene;
    FontPtr f = smallFont("Bad");
    // One case clears this pointer, so it is kept aside and put back once the bytes are made,
    // before the font is destroyed.
    font3::CharacterTable* table = f->characters;
    c.spoil(*f);
    std::vector<std::uint8_t> bytes = sectionOf(*f, 0);
    f->characters = table;
    // The section must be longer than 70000 bytes, or the subtraction would wrap.
    if (c.truncate) bytes.resize(bytes.size() - 70000);
    scene.write("bad", {12}, [&](std::size_t, std::uint32_t) { return bytes; });
    EXPECT_NE(scene.load("bad"), 0) << c.what;
    // A refused font must leave no entry behind, only the default font.
    EXPECT_EQ(scene.library().entryCount(), 1u) << c.what;
    EXPECT_EQ(scene.library().createFont("Bad"), nullptr) << c.what;
    EXPECT_NE(scene.reports.text().find(c.reason), std::string::npos) << c.what << ": " << scene.reports.text();
  }
}

}  // namespace
