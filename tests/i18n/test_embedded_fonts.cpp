/*
 * Loads the embedded fonts into an offscreen Qt application. It checks that ids 2100 and 2101
 * resolve to distinct application fonts, that a second load changes nothing, and that the big-time
 * family name is substituted by the embedded family. It then checks that unloading clears the ids,
 * the families and the substitution.
 */
#include "i18n/EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>

using namespace i18n;

namespace {

TEST(EmbeddedFonts, LoadOnceResolveByNameAndUnload) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  // Qt's font database needs a running application object, so it is built before any font call.
  QGuiApplication app(argc, argv);  // offscreen platform

  ASSERT_TRUE(LoadEmbeddedFonts());
  const int big = EmbeddedFontId(2100), small = EmbeddedFontId(2101);
  ASSERT_GE(big, 0);
  ASSERT_GE(small, 0);
  EXPECT_NE(big, small);
  // A second load adds nothing.
  ASSERT_TRUE(LoadEmbeddedFonts());
  EXPECT_EQ(EmbeddedFontId(2100), big);
  EXPECT_EQ(EmbeddedFontId(2101), small);

  const QString family = EmbeddedFontFamily(2100);
  ASSERT_FALSE(family.isEmpty());
  EXPECT_TRUE(QFontDatabase::families().contains(family));
  EXPECT_EQ(QFont::substitute(kBigTimeDigitalFamily).compare(family, Qt::CaseInsensitive), 0);

  QFont timeFont(kBigTimeDigitalFamily, 20);
  EXPECT_EQ(QFontInfo(timeFont).family(), family);
  for (int id : {2100, 2101}) {
    const QRawFont raw = QRawFont::fromFont(QFont(EmbeddedFontFamily(id), 20));
    ASSERT_TRUE(raw.isValid()) << id;
    // The u"" literal includes its terminating zero, which the check below skips.
    for (char16_t c : u"0123456789:,- ") {
      if (c != 0) {
        EXPECT_TRUE(raw.supportsCharacter(QChar(c))) << id << " " << char(c);
      }
    }
  }

  UnloadEmbeddedFonts();
  EXPECT_EQ(EmbeddedFontId(2100), -1);
  EXPECT_EQ(EmbeddedFontId(2101), -1);
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(big).isEmpty());
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(small).isEmpty());
  EXPECT_TRUE(QFont::substitutes(kBigTimeDigitalFamily).isEmpty());
  UnloadEmbeddedFonts();  // nothing left to remove
}

}  // namespace
