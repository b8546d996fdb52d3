// The two fonts the program carries and registers for its own drawing only:
// resource 2100, the segment-display face the time display asks for by the
// family name "Big Time Digital", and resource 2101, a smaller cut that no
// code asks for by name.
//
// Needs a QGuiApplication. Main thread only.
#pragma once

#include <QString>

namespace i18n {

inline constexpr char kBigTimeDigitalFamily[] = "Big Time Digital";

// Registers each font that is not registered yet (a second call adds
// nothing). A resource of 14 bytes or less is skipped. True when both are
// registered afterwards.
bool LoadEmbeddedFonts();
// Removes both registrations and the "Big Time Digital" substitution.
void UnloadEmbeddedFonts();

// The application font id of resource 2100 or 2101, -1 when not registered.
int EmbeddedFontId(int resource);
// Its family as the font database names it; empty when not registered.
QString EmbeddedFontFamily(int resource);

}  // namespace i18n
