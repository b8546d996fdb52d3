/*
 * Registers the program's bundled fonts from Qt resources and reports their ids and families.
 * g_fonts is the shared table: an id of -1 marks a font as not registered. Load fills in ids,
 * Unload resets them, and the lookups only read them. For resource 2100 only, loading also maps
 * the family name "Big Time Digital" onto the registered family.
 */
#include "i18n/EmbeddedFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace i18n {

namespace {

struct EmbeddedFont {
  int resource;
  int id;
};

EmbeddedFont g_fonts[] = {{2100, -1}, {2101, -1}};

EmbeddedFont* Find(int resource) {
  for (EmbeddedFont& font : g_fonts) {
    if (font.resource == resource) return &font;
  }
  return nullptr;
}

}  // namespace

bool LoadEmbeddedFonts() {
  bool all = true;
  for (EmbeddedFont& font : g_fonts) {
    if (font.id < 0) {
      // The resource path is ":/font_" followed by the number, for example ":/font_2100".
      QFile file(QStringLiteral(":/font_%1").arg(font.resource));
      if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        if (data.size() > 14) font.id = QFontDatabase::addApplicationFontFromData(data);
      }
      // This runs only for a font that was still unregistered at the start of this call, so a
      // repeat call never adds the substitution again.
      if (font.id >= 0 && font.resource == 2100) {
        const QString family = EmbeddedFontFamily(2100);
        if (!family.isEmpty()) QFont::insertSubstitution(kBigTimeDigitalFamily, family);
      }
    }
    all = all && font.id >= 0;
  }
  return all;
}

void UnloadEmbeddedFonts() {
  for (EmbeddedFont& font : g_fonts) {
    if (font.id < 0) continue;
    QFontDatabase::removeApplicationFont(font.id);
    font.id = -1;
  }
  // Substitutions are removed unconditionally, including when no font was registered.
  QFont::removeSubstitutions(kBigTimeDigitalFamily);
}

int EmbeddedFontId(int resource) {
  const EmbeddedFont* font = Find(resource);
  return font ? font->id : -1;
}

QString EmbeddedFontFamily(int resource) {
  const int id = EmbeddedFontId(resource);
  if (id < 0) return QString();
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.first();
}

}  // namespace i18n
