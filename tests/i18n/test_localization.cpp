/*
 * Exercises the localization loader. Texts come from the chosen language with English behind it,
 * key names are renamed to numeric tags from a tag table, and {Name} variables are substituted.
 * Files in a languages folder beside the executable, or in the installed share layout, override
 * embedded copies. Load failures, unsafe language names and the global initializer are checked
 * too. The last part parses the shipped language resources and checks that every key line is
 * stored, that German mirrors English apart from empty hints, and that the tag table and chosen
 * texts are as expected.
 */
#include "i18n/Localization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QFile>

#include "config/BasicIniConfig.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;
using namespace config;
using namespace i18n;

namespace {

// Whatever the lookups return for a key that no table holds.
const std::wstring kMissing = i18n::kMissingText;

const char kEnglish[] =
    "[Translation]\nLanguageName = English\n"
    "[Main]\nButtonPlay = Play\nButtonPlay.Hint = Play the focused track\n"
    "ButtonDim = Dim\nButtonDim.Hint = Dim the volume\nTabBrowser = Browser\nTabBrowser.Hint =\n"
    "OnlyEnglish = From English\n"
    "[Preferences]\nCaption = {App} Preferences\n";
const char kGerman[] =
    "[Translation]\nLanguageName = German\n"
    "[Main]\nButtonPlay = Wiedergabe\nButtonDim = Absenken\nButtonDim.Hint = Leiser\n"
    "TabBrowser = Browser\n";
// The tag table maps key names in each section to the numbers lookups use, so ButtonPlay is found
// as 1002 and its hint as 1002.Hint.
const char kTags[] = "[Main]\nButtonPlay = 1002\nButtonDim = 1009\nTabBrowser = 1011\nBad = -4\n";

// Reads a Qt resource by name from the root prefix. An empty string means it could not be opened,
// and the caller treats that as a failure.
std::string ReadResource(const char* name) {
  QFile file(QString(":/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

TEST(Localization, LookupsThroughTheInterface) {
  Localization loc;
  // Takes the language name, its text, the English text and the tag table, all given directly
  // instead of read from files.
  ASSERT_TRUE(loc.LoadFromTexts(L"german", kGerman, kEnglish, kTags));
  // Queries go through the base interface to show that Localization answers through it.
  const i18n::TextLookup& texts = loc;
  EXPECT_EQ(texts.Get(L"Main", L"1009"), L"Absenken");
  EXPECT_TRUE(texts.HasKey(L"Main", L"1009.Hint"));
  // A hint takes its tag from the base key, so 1002.Hint reaches ButtonPlay.Hint in English.
  EXPECT_EQ(texts.Get(L"Main", L"1002.Hint"), L"Play the focused track");  // German lacks it
  EXPECT_TRUE(texts.HasKey(L"Main", L"1011.Hint"));  // empty in English, still a key
  EXPECT_FALSE(texts.HasKey(L"Main", L"4242"));
  EXPECT_FALSE(texts.HasKey(L"Main", L"ButtonPlay"));     // renamed to its tag
  EXPECT_EQ(texts.Get(L"main", L"1002"), L"Wiedergabe");  // names ignore case

  // Key only in English: Get falls back, GetNoFallback and GetOrEmpty do not.
  EXPECT_EQ(loc.Get(L"Main", L"OnlyEnglish"), L"From English");
  EXPECT_EQ(loc.GetNoFallback(L"Main", L"OnlyEnglish"), kMissing);
  EXPECT_EQ(loc.GetOrEmpty(L"Main", L"OnlyEnglish"), L"");
  EXPECT_EQ(loc.GetString(L"Main", L"1002"), QStringLiteral("Wiedergabe"));
  // The language name is the one passed to the load, not the LanguageName written in the text.
  EXPECT_EQ(loc.GetLanguageName(), L"german");
}

TEST(Localization, EnglishHasNoBaseAndVariablesAreSubstituted) {
  Localization loc;
  loc.SetVariable(L"App", L"Quorvel");
  // Loading English itself passes an empty language text with English as the fallback, and that
  // succeeds, unlike the German case in the next test.
  ASSERT_TRUE(loc.LoadFromTexts(L"english", "", kEnglish, kTags));
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Play");
  EXPECT_EQ(loc.Get(L"Main", L"ButtonPlay"), kMissing);
  EXPECT_EQ(loc.Get(L"Main", L"NoSuchKey"), kMissing);
  // {App} in the text is replaced by the variable set with SetVariable.
  EXPECT_EQ(loc.Get(L"Preferences", L"Caption"), L"Quorvel Preferences");
}

TEST(Localization, FailedLoadsAndReload) {
  Localization loc;
  // A language without text fails; so does a load without English.
  EXPECT_FALSE(loc.LoadFromTexts(L"german", "", kEnglish, kTags));
  // A failed load leaves nothing loaded, no language name, and nothing for Reload to repeat.
  EXPECT_FALSE(loc.IsLoaded());
  EXPECT_EQ(loc.GetLanguageName(), L"");
  EXPECT_FALSE(loc.Reload());
  // Without English there is nothing to fall back to, so the load fails even with German text
  // present.
  EXPECT_FALSE(loc.LoadFromTexts(L"german", kGerman, "", kTags));

  // The tag table is optional.
  ASSERT_TRUE(loc.LoadFromTexts(L"german", kGerman, kEnglish, ""));
  // Without a tag table the keys keep their own names.
  EXPECT_EQ(loc.Get(L"Main", L"ButtonPlay"), L"Wiedergabe");
  // Reload repeats the last successful load with the same language.
  EXPECT_TRUE(loc.Reload());
  EXPECT_EQ(loc.GetLanguageName(), L"german");
}

TEST(Localization, FilesBesideTheExecutableWinOverEmbeddedCopies) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("languages"));
  const std::wstring base = text::FileNameToWide(dir.path());

  Localization loc;
  loc.SetVariable(L"App", L"Quorvel");
  loc.SetBaseFolder(base);
  // Nothing in the folder: the embedded copies answer.
  ASSERT_TRUE(loc.Load(L"german"));
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Wiedergabe");
  EXPECT_EQ(loc.Get(L"Main", L"1011.Hint"), L"");  // from English
  // The embedded German caption also takes the App variable.
  EXPECT_EQ(loc.Get(L"Preferences", L"5000"), L"Quorvel-Einstellungen");

  dir.Write("languages/german.lng", "[Main]\nButtonPlay = Spielen\n");
  // Reload reads the folder again, so the new file now wins over the embedded German.
  ASSERT_TRUE(loc.Reload());
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Spielen");
  EXPECT_EQ(loc.Get(L"Main", L"1009"), L"Dim");  // the file lacks it: English answers

  // "English" finds english.lng and the embedded ENGLISH alike.
  EXPECT_TRUE(loc.Load(L"English"));
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Play");

  // The installed layout: <exe>/../share/quorvel/languages.
  std::filesystem::create_directories(dir.File("share/quorvel/languages"));
  dir.Write("share/quorvel/languages/klingon.lng", "[Main]\nButtonPlay = Qagh\n");
  // The base folder now ends in bin, where no languages folder exists, so only the installed share
  // path can supply klingon. Vulcan has no file anywhere and fails.
  loc.SetBaseFolder(base + L"/bin");
  std::filesystem::create_directories(dir.File("bin"));
  ASSERT_TRUE(loc.Load(L"klingon"));
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Qagh");
  EXPECT_FALSE(loc.Load(L"vulcan"));
}

TEST(Localization, HostileLanguageNamesBuildNoPath) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("base/languages"));
  dir.Write("base/english.lng", "[Main]\nPlanted = yes\n");
  dir.Write("base/languages/a/b.lng", "");
  std::filesystem::create_directories(dir.File("base/languages/a"));
  dir.Write("base/languages/a/b.lng", "[Main]\nPlanted = yes\n");

  Localization loc;
  loc.SetBaseFolder(text::FileNameToWide(dir.File("base")));
  // Names with separators, parent references, a newline or no text at all are rejected, so neither
  // planted file is reached and nothing loads.
  for (const wchar_t* name : {L"../english", L"a/b", L"", L"a\\b", L"eng\nlish", L".."}) {
    EXPECT_FALSE(loc.Load(name)) << QString::fromStdWString(name).toStdString();
    EXPECT_EQ(loc.Get(L"Main", L"Planted"), kMissing);
  }
  // Letters beyond ASCII and a hyphen pass the name check.
  EXPECT_TRUE(Localization::IsSafeLanguageName(L"german"));
  EXPECT_TRUE(Localization::IsSafeLanguageName(L"portugu\u00eas-BR"));
}

TEST(Localization, DefaultFolderIsBesideTheExecutable) {
  // Without a base folder the language folder is found from the running
  // program's own path, in the build layout and in the installed one.
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("build/languages"));
  std::filesystem::create_directories(dir.File("prefix/bin"));
  std::filesystem::create_directories(dir.File("prefix/share/quorvel/languages"));
  dir.Write("build/languages/german.lng", "[Main]\nButtonPlay = Beside\n");
  dir.Write("prefix/share/quorvel/languages/german.lng", "[Main]\nButtonPlay = Installed\n");

  // The destructor clears the override even when an ASSERT leaves the test early, so later tests
  // see the real executable path.
  struct RestoreExecutable {
    ~RestoreExecutable() { SetExecutablePathOverride(L""); }
  } restore;
  Localization loc;
  // A languages folder next to the executable is the build layout.
  SetExecutablePathOverride(text::FileNameToWide(dir.File("build/quorvel")));
  ASSERT_TRUE(loc.Load(L"german"));
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Beside");
  // From prefix/bin the loader reaches the languages folder under prefix/share.
  SetExecutablePathOverride(text::FileNameToWide(dir.File("prefix/bin/quorvel")));
  ASSERT_TRUE(loc.Load(L"german"));
  EXPECT_EQ(loc.Get(L"Main", L"1002"), L"Installed");
}

TEST(Localization, InitLocalizationDefaultsToEnglish) {
  // An empty name selects English.
  ASSERT_TRUE(InitLocalization(L""));
  EXPECT_EQ(GetLocalization().GetLanguageName(), L"english");
  EXPECT_EQ(GetLocalization().Get(L"Preferences", L"5000"), L"Quorvel Preferences");
  // The build put the files beside this test program.
  EXPECT_TRUE(IsFile(GetAppPath(L"languages/german.lng")));
  EXPECT_TRUE(IsFile(GetAppPath(L"languages/tags.ini")));
}

// ---- The language files themselves --------------------------------------

// Key lines as a plain reader sees them: not blank, no comment, no header.
std::size_t CountKeyLines(const std::string& bytes) {
  // Counts a line when its first character other than space, tab or carriage return is not a
  // comment or section sign. A last line without a newline still counts.
  std::size_t count = 0, start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    if (line[first] == ';' || line[first] == '#' || line[first] == '[') continue;
    ++count;
  }
  return count;
}

std::size_t CountStoredKeys(const BasicIniConfig& ini) {
  std::vector<std::wstring> sections, keys;
  std::set<std::wstring> seen;
  ini.GetSections(sections);
  std::size_t count = 0;
  for (const std::wstring& s : sections) {
    // A section reported twice is counted once, so its keys are not added twice.
    if (!seen.insert(s).second) continue;
    count += ini.GetKeys(s, keys);
  }
  return count;
}

TEST(LanguageFiles, EveryLineIsStoredAndGermanMirrorsEnglish) {
  BasicIniConfig english, german, tags;
  for (auto [name, ini] :
       {std::pair{"language_ENGLISH", &english}, std::pair{"language_GERMAN", &german},
        std::pair{"language_tags", &tags}}) {
    const std::string bytes = ReadResource(name);
    ASSERT_FALSE(bytes.empty()) << name;
    ini->Parse(bytes.data(), bytes.size());
    // Equal counts mean the parser kept every key line. A line it dropped or merged would make the
    // two counts differ.
    EXPECT_EQ(CountStoredKeys(*ini), CountKeyLines(bytes)) << name;
  }
  EXPECT_EQ(english.GetOrEmpty(L"Translation", L"LanguageName"), L"English");
  EXPECT_EQ(german.GetOrEmpty(L"Translation", L"LanguageName"), L"German");
  EXPECT_TRUE(english.Has(L"Translation", L"Author"));
  EXPECT_TRUE(english.Has(L"Translation", L"Version"));

  std::vector<std::wstring> sections, keys;
  english.GetSections(sections);
  int emptyHints = 0;
  for (const std::wstring& s : sections) {
    english.GetKeys(s, keys);
    for (const std::wstring& k : keys) {
      // An English hint with empty text must be absent in German, and every other English key must
      // be present there.
      const bool emptyHint = k.ends_with(L".Hint") && english.GetOrEmpty(s, k).empty();
      emptyHints += emptyHint;
      EXPECT_EQ(german.Has(s, k), !emptyHint)
          << QString::fromStdWString(s + L"/" + k).toStdString();
    }
  }
  // Twelve hints are empty in English, so German holds exactly the English keys minus these
  // twelve.
  EXPECT_EQ(emptyHints, 12);
  // The reverse direction: German adds no key that English lacks.
  german.GetSections(sections);
  for (const std::wstring& s : sections) {
    german.GetKeys(s, keys);
    for (const std::wstring& k : keys)
      EXPECT_TRUE(english.Has(s, k)) << QString::fromStdWString(s + L"/" + k).toStdString();
  }

  // The control-tag table.
  for (int i = 0; i < 16; ++i) {
    // Main tags run upward from 1000 in this order, and each tagged key has both its text and its
    // hint in English.
    static const wchar_t* main[] = {
        L"ButtonMenu",   L"ButtonPrevious", L"ButtonPlay",        L"ButtonPause",
        L"ButtonStop",   L"ButtonNext",     L"ButtonLoop",        L"ButtonVisualization",
        L"ButtonRescan", L"ButtonDim",      L"ButtonFadeOutStop", L"TabBrowser",
        L"TabFileList",  L"TabLastPlayed",  L"TabLibrary",        L"ButtonMaintainPosition"};
    // The table holds 1000 + i for main[i], so ButtonPlay at index 2 is 1002.
    EXPECT_EQ(tags.GetInt(L"Main", main[i], 0), 1000 + i);
    EXPECT_TRUE(english.Has(L"Main", main[i]));
    EXPECT_TRUE(english.Has(L"Main", std::wstring(main[i]) + L".Hint"));
  }
  keys.clear();
  // Preferences has 18 tags, each naming an English key.
  EXPECT_EQ(tags.GetKeys(L"Preferences", keys), 18u);
  for (const std::wstring& k : keys) EXPECT_TRUE(english.Has(L"Preferences", k));
  EXPECT_EQ(tags.GetInt(L"Preferences", L"OptAllowMultipleInstances", 0), 5017);
  // The 19 columns below each have a Long variant, which accounts for all 38 keys.
  EXPECT_EQ(english.GetKeys(L"FileListColumns", keys), 38u);
  for (const wchar_t* column :
       {L"Album", L"Artist", L"BaseName", L"BitDepth", L"BitRate", L"Channels", L"DateAccessed",
        L"DateCreated", L"DateModified", L"Duration", L"Extension", L"FileName", L"Kind", L"Number",
        L"Rating", L"SampleRate", L"Size", L"Title", L"Year"}) {
    EXPECT_TRUE(english.Has(L"FileListColumns", column)) << text::WideToUtf8(column);
    EXPECT_TRUE(english.Has(L"FileListColumns", std::wstring(column) + L"Long"))
        << text::WideToUtf8(column);
  }
  EXPECT_EQ(english.GetKeys(L"Actions", keys), 46u);
}

TEST(LanguageFiles, QuotedEnglishTexts) {
  Localization loc;
  // A base folder that does not exist leaves only the embedded English.
  loc.SetBaseFolder(L"/nonexistent-quorvel-folder");
  ASSERT_TRUE(loc.Load(L"english"));
  const struct {
    const wchar_t *section, *key, *text;
  } texts[] = {
      {L"Startup", L"DatabaseOpenFailed",
       L"One or more databases could not be opened or created. Disk full, protected, or "
       L"inaccessible?"},
      {L"Startup", L"GraphicsOutOfMemory",
       L"Bitmaps graphics could not be created. Out of memory?"},
      {L"Startup", L"SoundInitFailed", L"Sound device could not be initialized."},
      {L"Transport", L"ChannelCountMono", L"Mono"},
      {L"Transport", L"ChannelCountStereo", L"Stereo"},
      {L"Transport", L"ChannelCountPostfix", L"-chn"},
      {L"Transport", L"ContentKindLossless", L"lossless"},
      {L"Transport", L"ContentKindLossy", L"lossy"},
      {L"Transport", L"ContentKindMusic", L"music"},
      {L"Transport", L"InfoInvalidFile", L"Unsupported file format or corrupted file."},
      {L"Transport", L"InfoNoTrackLoaded", L"No track loaded."},
      {L"Transport", L"InfoSelectAFile", L"Use the file browser to select and play an audio file."},
      {L"Transport", L"PlayStateError", L"Error:"},
      {L"Transport", L"PlayStatePaused", L"Pause:"},
      {L"Transport", L"PlayStatePlaying", L"Play:"},
      {L"Transport", L"PlayStateStopped", L"Stop:"},
      {L"Transport", L"ThumbButtonPrevious", L"Previous track"},
      {L"Transport", L"ThumbButtonPlay", L"Play"},
      {L"Transport", L"ThumbButtonPause", L"Pause"},
      {L"Transport", L"ThumbButtonStop", L"Stop"},
      {L"Transport", L"ThumbButtonNext", L"Next track"},
      {L"Transport", L"ThumbButtonDim", L"Dim volume"},
      {L"Library", L"MenuButtonAlbums", L"Albums"},
      {L"Library", L"MenuButtonArtists", L"Artists"},
      {L"Library", L"MenuButtonGenres", L"Genres"},
      {L"Library", L"MenuButtonYears", L"Years"},
      {L"Main", L"MsgExploreFileFailed", L"Cannot explore to the file as it no longer exists."},
      {L"Main", L"MsgExploreFilesFailed", L"Cannot explore to the selected or focused files."},
      {L"Main", L"MsgExploreFolderFailed", L"Cannot explore to the folder as it no longer exists."},
      {L"Main", L"MsgPasteFilesFailed", L"Could not paste files into the current folder."},
      {L"Main", L"MsgThemeLoadFailed", L"Theme could not be loaded."},
      {L"Main", L"MsgThemeReloaded", L"Theme reloaded."},
      {L"Main", L"VizTypeWaveform", L"Waveform"},
      {L"Main", L"VizTypeEventsByTrack", L"Events, grouped by track"},
      {L"Main", L"VizTypeEventsByPitch", L"Events, grouped by pitch"},
      {L"Main", L"VizTypeAnalyzerLog", L"Frequency Analyzer: Logarithmic"},
      {L"Main", L"VizTypeAnalyzerLin", L"Frequency Analyzer: Linear"},
      {L"Main", L"VizTypeCycleHint", L"(F12 to cycle)"},
      {L"Main", L"1000", L"Menu"},
      {L"Main", L"1001", L"Previous"},
      {L"Main", L"1002", L"Play"},
      {L"Main", L"1003", L"Pause"},
      {L"Main", L"1004", L"Stop"},
      {L"Main", L"1005", L"Next"},
      {L"Main", L"1006", L"Loop"},
      {L"Main", L"1007", L""},
      {L"Main", L"1008", L"Rescan"},
      {L"Main", L"1009", L"Dim"},
      {L"Main", L"1010", L"Fade out"},
      {L"Main", L"1011", L"Browser"},
      {L"Main", L"1012", L"File List"},
      {L"Main", L"1013", L"Last Played"},
      {L"Main", L"1014", L"Library"},
      {L"Main", L"1015", L"Maintain play position"},
      {L"Dialogs", L"ButtonAbort", L"Abort"},
      {L"Dialogs", L"ButtonCancel", L"Cancel"},
      {L"Dialogs", L"ButtonClose", L"Close"},
      {L"Dialogs", L"ButtonRetry", L"Retry"},
      {L"FileListColumns", L"Duration", L"Length"},
      {L"FileListColumns", L"KindLong", L"Content Kind (Icon)"},
  };
  // GetNoFallback must return the exact English text, so a missing key shows as the marker instead
  // of passing by fallback. The entry for 1007 expects an empty text.
  for (const auto& t : texts)
    EXPECT_EQ(loc.GetNoFallback(t.section, t.key), t.text)
        << QString::fromStdWString(t.key).toStdString();
}

}  // namespace
