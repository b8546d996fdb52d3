/*
 * Drives BasicIniConfig through a table of grammar cases and several focused tests. In each case
 * Parse reads a byte string, and Check then looks up every expected section and key with Find,
 * comparing text, integer and type or requiring the key to be absent. Other tests cover key
 * aliases and variable substitution set before a parse, section and key listings, and the typed
 * getters. They also cover number reading under another locale, loading from a file or a
 * registered Qt resource, and garbage input. Aliases and variables stay on the object across
 * parses, while each Parse starts from an empty store.
 */
#include "config/BasicIniConfig.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QResource>

#include <sys/stat.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;
using namespace config;

namespace {

using Texts = std::vector<std::wstring>;
// Must differ from every type Find can report, or a key expected with that type would be checked
// as absent instead.
constexpr int kAbsent = -1;

// One lookup and the result it must give. integer defaults to 0, which the text, real and absent
// rows rely on.
struct Expect {
  std::wstring section, key;
  std::wstring text;
  int integer = 0;
  int type = kAbsent;  // kAbsent: the key must not exist
};

// bytes is a std::string rather than a literal pointer so that a case can carry an embedded NUL
// and bytes that are not UTF-8.
struct GrammarCase {
  const char* name;
  std::string bytes;
  std::vector<Expect> expect;
};

// Converts a narrow path through the codec's file-name routine, so that a name that is not UTF-8
// can still be handed to LoadFile.
std::wstring W(const std::string& path) { return text::FileNameToWide(path); }

// The case name, section and key go into every failure message. ASSERT_TRUE returns from Check on
// a missing key, so the remaining expectations of that case are skipped rather than compared
// against an unfilled ValueData.
void Check(const BasicIniConfig& ini, const char* name, const std::vector<Expect>& expect) {
  for (const Expect& e : expect) {
    BasicIniConfig::ValueData v;
    const bool found = ini.Find(e.section, e.key, v);
    if (e.type == kAbsent) {
      EXPECT_FALSE(found) << name << ": [" << e.section << "] " << e.key;
      continue;
    }
    ASSERT_TRUE(found) << name << ": [" << e.section << "] " << e.key;
    EXPECT_EQ(v.text, e.text) << name << ": " << e.key;
    EXPECT_EQ(v.integer, e.integer) << name << ": " << e.key;
    EXPECT_EQ(v.type, e.type) << name << ": " << e.key;
  }
}

// Built once as a function-local static and returned by reference, so the table is not rebuilt for
// each use.
const std::vector<GrammarCase>& GrammarCases() {
  using T = BasicIniConfig::ValueType;
  // The rows show the following. 12 and -3 type as kInteger, 0.5 and 1.2.3 as kReal, and 0, 0.0
  // and words stay kText. 1e5 and 1.2.3 keep the integer 1 from their leading digit. Unquoted
  // yes/true/no/false in any case become kBoolean 1 or 0. A line starting with a quote appends to
  // the last stored value, even after a new header, without retyping it: n=5 followed by "0" gives
  // text 50 but integer 5. The NUL row passes length 12 so the bytes after the NUL survive.
  static const std::vector<GrammarCase> cases = {
      {"split at '=', else at a blank or tab",
       "a=1\nb two\nc\tthree\nsingleword\n",
       {{L"", L"a", L"1", 1, T::kInteger},
        {L"", L"b", L"two", 0, T::kText},
        {L"", L"c", L"three", 0, T::kText},
        {L"", L"singleword", L"", 0, kAbsent}}},
      {"first '=' splits, the value keeps the rest",
       "[S]\nk = a=b \nempty =   \n",
       {{L"S", L"k", L"a=b", 0, T::kText}, {L"S", L"empty", L"", 0, T::kText}}},
      {"boolean words and quotes",
       "[B]\nb1=yes\nb2=TRUE\nb3=\"yes\"\nb4=No\nb5=false\nb6=\"quoted text\"\nb7=\"\n",
       {{L"B", L"b1", L"1", 1, T::kBoolean},
        {L"B", L"b2", L"1", 1, T::kBoolean},
        {L"B", L"b3", L"yes", 0, T::kText},
        {L"B", L"b4", L"0", 0, T::kBoolean},
        {L"B", L"b5", L"0", 0, T::kBoolean},
        {L"B", L"b6", L"quoted text", 0, T::kText},
        {L"B", L"b7", L"\"", 0, T::kText}}},
      {"the type rule",
       "[N]\nr=0.5\ni=12\nz=0\nw=word\ne=1e5\nneg=-3\nzr=0.0\nv=1.2.3\n",
       {{L"N", L"r", L"0.5", 0, T::kReal},
        {L"N", L"i", L"12", 12, T::kInteger},
        {L"N", L"z", L"0", 0, T::kText},
        {L"N", L"w", L"word", 0, T::kText},
        {L"N", L"e", L"1e5", 1, T::kInteger},
        {L"N", L"neg", L"-3", -3, T::kInteger},
        {L"N", L"zr", L"0.0", 0, T::kText},
        {L"N", L"v", L"1.2.3", 1, T::kReal}}},
      {"backslash-n becomes a line feed",
       "t=two\\nlines\n",
       {{L"", L"t", L"two\nlines", 0, T::kText}}},
      {"headers: trimmed, case-insensitive, repeated",
       "[Main]\na=1\n[  MAIN ]\nb=2\n[]\nc=3\n",
       {{L"main", L"A", L"1", 1, T::kInteger},
        {L"Main", L"b", L"2", 2, T::kInteger},
        {L"", L"c", L"3", 3, T::kInteger}}},
      {"continuation lines",
       "[A]\nk=\"first \"\n\"second\"\n  \"third\"\n[B]\n\"into A\"\nn=5\n\"0\"\n",
       {{L"A", L"k", L"first secondthirdinto A", 0, T::kText},  // whatever section
        {L"B", L"n", L"50", 5, T::kInteger}}},
      {"continuation into the value of another section",
       "\"ignored: nothing stored yet\"\n[A]\nk=x\n[B]\n\"y\"\n",
       {{L"A", L"k", L"xy", 0, T::kText}}},
      {"comments, blank lines and carriage returns",
       "; a=1\r\n# b=2\r\n   ;c=3\r\n   \r\n\t\r\n[S]\r\nd = v \r\n",
       {{L"", L"a", L"", 0, kAbsent},
        {L"", L"b", L"", 0, kAbsent},
        {L"", L"c", L"", 0, kAbsent},
        {L"S", L"d", L"v", 0, T::kText}}},
      {"a later value replaces an earlier one", "k=1\nK=2\n", {{L"", L"k", L"2", 2, T::kInteger}}},
      {"the last line needs no line feed", "[S]\nk=last", {{L"S", L"k", L"last", 0, T::kText}}},
      {"a UTF-8 mark before the first header",
       "\xEF\xBB\xBF[Main]\nk=v\n",
       {{L"Main", L"k", L"v", 0, T::kText}}},
      {"lines that are not UTF-8 of up to 3 bytes are skipped",
       "[S]\n\xE4\nlatin=\xE4\n"
       "emoji=\xF0\x9F\x98\x80\nsurrogate=\xED\xA0\x80\noverlong=\xC0\xAF\n"
       "ok=\xE2\x82\xAC \xC3\xA4\n",
       {{L"S", L"latin", L"", 0, kAbsent},
        {L"S", L"emoji", L"", 0, kAbsent},
        {L"S", L"surrogate", L"", 0, kAbsent},
        {L"S", L"overlong", L"", 0, kAbsent},
        {L"S", L"ok", L"\u20AC \u00E4", 0, T::kText}}},
      {"a NUL ends the text",
       std::string("a=1\nb=2\0c=3\n", 12),
       {{L"", L"b", L"2", 2, T::kInteger}, {L"", L"c", L"", 0, kAbsent}}},
      {"non-ASCII names ignore case through the fixed table",
       "[Übersicht]\nÄnderung=1\n",
       {{L"übersicht", L"äNDERUNG", L"1", 1, T::kInteger}}},
  };
  return cases;
}

// A fresh object for each case keeps one case's values out of the next.
TEST(BasicIniConfig, Grammar) {
  for (const GrammarCase& c : GrammarCases()) {
    BasicIniConfig ini;
    // Parse takes a pointer and a byte count, so the parser itself must stop at the embedded NUL;
    // the std::string length alone would not stop it.
    ini.Parse(c.bytes.data(), c.bytes.size());
    Check(ini, c.name, c.expect);
  }
}

TEST(BasicIniConfig, AliasesAndVariables) {
  BasicIniConfig ini;
  // The two adjacent literals join into one string, section and key with no separator. The checks
  // show that key ButtonPlay of section Main, matched in any case, is then stored as 1002.
  ini.SetKeyAlias(
      L"Main"
      L"ButtonPlay",
      L"1002");
  // The stored key 1002.Hint is later found as 1002.hint, so key lookup ignores case for aliased
  // names as well.
  ini.SetKeyAlias(
      L"Main"
      L"ButtonPlay.Hint",
      L"1002.Hint");
  // Substitution applies to quoted and unquoted values alike, as the Hint and Caption lines show.
  ini.SetVariable(L"{App}", L"Quorvel");
  // Caption's trailing {x} drops out entirely, leaving no trace after Preferences.
  ini.SetVariable(L"{x}", L"");   // replacing with nothing
  ini.SetVariable(L"", L"loop");  // an empty search must not hang the parse
  const std::string text =
      "[main]\nbuttonplay=Play\nButtonPlay.Hint=\"{App} plays\"\nCaption={App} Preferences{x}\n"
      "[Other]\nButtonPlay=kept\n";
  ini.Parse(text.data(), text.size());
  // The original name ButtonPlay must be gone from Main, while [Other] has no alias and keeps its
  // own ButtonPlay.
  Check(ini, "aliases",
        {{L"Main", L"1002", L"Play", 0, BasicIniConfig::kText},
         {L"Main", L"ButtonPlay", L"", 0, kAbsent},
         {L"Main", L"1002.hint", L"Quorvel plays", 0, BasicIniConfig::kText},
         {L"Main", L"Caption", L"Quorvel Preferences", 0, BasicIniConfig::kText},
         {L"Other", L"ButtonPlay", L"kept", 0, BasicIniConfig::kText}});

  // Aliases and variables outlive a parse; a variable set again in another
  // spelling is searched in its new spelling.
  ini.SetVariable(L"{APP}", L"Q2");
  // Only aliases are cleared. The variables remain, so {APP} is still substituted, and ButtonPlay
  // is stored under its own name.
  ini.ClearKeyAliases();
  const std::string again = "[Main]\nButtonPlay={APP}/{App}\n";
  ini.Parse(again.data(), again.size());
  EXPECT_EQ(ini.GetOrEmpty(L"Main", L"ButtonPlay"), L"Q2/{App}");
  EXPECT_FALSE(ini.Has(L"Main", L"1002"));
}

TEST(BasicIniConfig, SectionsKeysAndGetters) {
  BasicIniConfig ini;
  // early comes before any header and so lands in the section with the empty name. [Empty] holds
  // no keys, and [MAIN] is the same section as [Main] for lookups.
  const std::string text = "early=1\n[Main]\nb=2\na=yes\n[Empty]\n[MAIN]\nc=x\n";
  ini.Parse(text.data(), text.size());

  // Pre-filled so the expected result shows the call drops what the vector held before.
  Texts sections = {L"junk"};
  // Headers come back as written and in file order, the repeated MAIN spelling included, with the
  // headerless section last as an empty name.
  EXPECT_EQ(ini.GetSections(sections, false), 4u);
  EXPECT_EQ(sections, (Texts{L"Main", L"Empty", L"MAIN", L""}));
  EXPECT_EQ(ini.GetSections(sections, true), 8u);

  Texts keys;
  // Keys from both spellings of the section come back merged and sorted, although the file gave b
  // before a.
  EXPECT_EQ(ini.GetKeys(L"main", keys, false), 3u);
  EXPECT_EQ(keys, (Texts{L"a", L"b", L"c"}));
  EXPECT_EQ(ini.GetKeys(L"Empty", keys, false), 0u);
  EXPECT_EQ(ini.GetKeys(L"nowhere", keys, true), 0u);

  EXPECT_EQ(ini.Get(L"Main", L"c", L"def"), L"x");
  EXPECT_EQ(ini.Get(L"Main", L"zz", L"def"), L"def");
  EXPECT_EQ(ini.GetOrEmpty(L"nowhere", L"a"), L"");
  // The empty section name reaches keys written before the first header.
  EXPECT_EQ(ini.GetInt(L"", L"early", 7), 1);
  EXPECT_EQ(ini.GetInt(L"Main", L"zz", 7), 7);
  // Section and key case are both ignored, and yes reads as true.
  EXPECT_TRUE(ini.GetBool(L"MAIN", L"A", false));
  EXPECT_FALSE(ini.GetBool(L"Main", L"c", true));  // text reads as integer 0
  // A missing key returns the default given to the call.
  EXPECT_TRUE(ini.GetBool(L"Main", L"zz", true));

  // A new parse starts from nothing.
  ini.Parse("x=1", 3);
  EXPECT_FALSE(ini.Has(L"Main", L"a"));
  // Only the empty section from x=1 remains, so nothing from the earlier parse survives.
  EXPECT_EQ(ini.GetSections(sections, false), 1u);
}

TEST(BasicIniConfig, NumbersReadTheSameUnderAGermanLocale) {
  // In 1,5 the comma is not a decimal point, so only the leading 1 counts and the value types as
  // integer. 3.4e39 exceeds the largest float, about 3.4e38.
  const std::string text = "r=0.5\nc=1,5\nbig=3.4e39\n";
  // A fresh config on each call, so the second run parses under whatever locale is active at that
  // moment. It collects each value's real field and type.
  const auto read = [&] {
    BasicIniConfig ini;
    ini.Parse(text.data(), text.size());
    std::vector<std::pair<float, int>> out;
    for (const wchar_t* key : {L"r", L"c", L"big"}) {
      BasicIniConfig::ValueData v;
      EXPECT_TRUE(ini.Find(L"", key, v));
      out.emplace_back(v.real, v.type);
    }
    return out;
  };
  const auto inC = read();
  EXPECT_EQ(inC[0], std::make_pair(0.5f, int{BasicIniConfig::kReal}));
  EXPECT_EQ(inC[1], std::make_pair(1.0f, int{BasicIniConfig::kInteger}));
  EXPECT_TRUE(std::isinf(inC[2].first));  // beyond float: infinity, not undefined
  testsupport::GermanLocale german;
  // Where the locale cannot be set, the comparison is skipped rather than failed; the C-locale
  // checks above still run.
  if (!german.ok()) GTEST_SKIP() << "no German locale installed";
  // Equal pairs show that parsing does not follow the process locale's decimal separator.
  EXPECT_EQ(read(), inC);
}

TEST(BasicIniConfig, LoadFile) {
  testsupport::TempDir dir;
  // The file uses CRLF line ends and has no final line feed.
  const std::string path = dir.Write("lang.lng", "[Translation]\r\nLanguageName=English");
  BasicIniConfig ini;
  ASSERT_TRUE(ini.LoadFile(W(path)));
  EXPECT_EQ(ini.GetFileName(), W(path));
  EXPECT_EQ(ini.GetOrEmpty(L"translation", L"languagename"), L"English");

  // Failures keep the content but forget the file name.
  for (const std::string& bad : {dir.File("missing.lng"), dir.path()}) {
    // A missing file and a directory both fail. Each failure resets the file name to empty but
    // keeps the values parsed earlier.
    EXPECT_FALSE(ini.LoadFile(W(bad))) << bad;
    EXPECT_EQ(ini.GetFileName(), L"");
    EXPECT_EQ(ini.GetOrEmpty(L"Translation", L"LanguageName"), L"English");
  }
  // A FIFO named like a language file is refused instead of blocking.
  const std::string fifo = dir.File("fifo.lng");
  // Mode 0600 gives owner read and write. Opening a pipe for reading waits for a writer, so a load
  // that opened it without a check would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ini.LoadFile(W(fifo)));

  // A file name that is not UTF-8 still opens.
  const std::string odd = dir.Write("\xE4.ini", "k=v");
  // The name contains a byte that is not UTF-8, and W must carry it through to the open.
  EXPECT_TRUE(ini.LoadFile(W(odd)));
  EXPECT_EQ(ini.GetOrEmpty(L"", L"k"), L"v");
}

// A minimal compiled resource tree (format version 1) holding one file at
// the root, so the resource path can be tested without a build step.
QByteArray ResourceBlob(const std::u16string& name, const QByteArray& data) {
  // Fields are big-endian: the u16 helper writes the high byte first, and u32 is built from two
  // u16 halves.
  QByteArray blob;
  const auto u16 = [&](quint16 v) {
    blob.append(static_cast<char>(v >> 8));
    blob.append(static_cast<char>(v & 0xFF));
  };
  const auto u32 = [&](quint32 v) {
    u16(static_cast<quint16>(v >> 16));
    u16(static_cast<quint16>(v & 0xFFFF));
  };
  // Each UTF-16 unit is shifted in four bits at a time, the top nibble is folded back down, and
  // the result is kept to 28 bits. It is stored beside the name and must match it for the lookup
  // to find the file.
  quint32 hash = 0;
  for (char16_t c : name) {
    hash = (hash << 4) + c;
    hash ^= (hash & 0xF0000000u) >> 23;
    hash &= 0x0FFFFFFFu;
  }
  blob.append("qres", 4);
  u32(1);   // version
  // The header is 4 magic bytes plus four u32 fields, 20 bytes in all, so the tree starts right
  // after it.
  u32(20);  // tree offset
  // Two tree nodes of 14 bytes each follow the header: root 4+2+4+4 and file 4+2+2+2+4. Data
  // therefore starts at 20 + 28 = 48.
  const quint32 dataOffset = 20 + 2 * 14;
  u32(dataOffset);
  // Data is a u32 length followed by the bytes. For the 23-byte text used below, the names start
  // at 48 + 4 + 23 = 75.
  u32(dataOffset + 4 + static_cast<quint32>(data.size()));  // names offset
  // Tree: the root folder with one child, then the file.
  u32(0), u16(0x02), u32(1), u32(1);
  // File node: name offset 0, flags 0, two u16 locale fields, then data offset 0 into the data
  // area.
  u32(0), u16(0x00), u16(0), u16(1), u32(0);
  // Data.
  u32(static_cast<quint32>(data.size()));
  blob.append(data);
  // Names.
  u16(static_cast<quint16>(name.size()));
  u32(hash);
  for (char16_t c : name) u16(c);
  return blob;
}

TEST(BasicIniConfig, LoadResource) {
  BasicIniConfig ini;
  // An unregistered name fails, and so does an empty name passed with the default type argument.
  EXPECT_FALSE(ini.LoadResource(L"no_such_resource", L"RCDATA"));
  EXPECT_FALSE(ini.LoadResource(L""));

  const QByteArray blob = ResourceBlob(u"language_test", "[Main]\nButtonPlay=Play\n");
  // Qt reads the registered tree in place, so blob must stay alive until it is unregistered at the
  // end.
  ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(blob.constData())));
  ASSERT_TRUE(ini.LoadResource(L"language_test", L"RCDATA"));
  EXPECT_EQ(ini.GetOrEmpty(L"Main", L"ButtonPlay"), L"Play");
  // A load from a resource leaves no file name.
  EXPECT_EQ(ini.GetFileName(), L"");

  const QByteArray empty = ResourceBlob(u"language_empty", QByteArray());
  ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(empty.constData())));
  // An empty resource is refused, and the values from the previous load remain.
  EXPECT_FALSE(ini.LoadResource(L"language_empty"));
  EXPECT_EQ(ini.GetOrEmpty(L"Main", L"ButtonPlay"), L"Play");  // untouched
  QResource::unregisterResource(reinterpret_cast<const uchar*>(blob.constData()));
  QResource::unregisterResource(reinterpret_cast<const uchar*>(empty.constData()));
}

TEST(BasicIniConfig, BadInputNeverCrashes) {
  BasicIniConfig ini;

  // A fixed seed makes the 64 KiB of random bytes identical on every run, so any crash can be
  // reproduced.
  std::mt19937 rng(1234);
  std::string junk(1 << 16, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  // Only the absence of a crash is checked here. GetSections then walks whatever was stored.
  ini.Parse(junk.data(), junk.size());
  Texts sections;
  ini.GetSections(sections);

  // One 10 MB line.
  std::string huge = "[S]\nk=";
  // A single 10 MiB value with no final line feed must come back whole.
  huge.append(10 * 1024 * 1024, 'x');
  ini.Parse(huge.data(), huge.size());
  EXPECT_EQ(ini.GetOrEmpty(L"S", L"k").size(), 10u * 1024 * 1024);

  // The unclosed [S is not a header, so k lands in the empty section with its unmatched opening
  // quote kept. [S]] names a section S] by dropping only the outer brackets. q's three quotes lose
  // their outer pair.
  const std::string odd = "[S\nk=\"open\n\"\n[\n]\n=\n\"\n\\n\n[S]]\nq=\"\"\"\n";
  ini.Parse(odd.data(), odd.size());
  EXPECT_EQ(ini.GetOrEmpty(L"", L"k"), L"\"open\"");  // the lone quote line continues it
  EXPECT_EQ(ini.GetOrEmpty(L"S]", L"q"), L"\"");
  // A null pointer with a non-zero size must not be read. A zero size then leaves no sections, so
  // a parse of nothing also clears earlier results.
  ini.Parse(nullptr, 100);
  ini.Parse(odd.data(), 0);
  EXPECT_EQ(ini.GetSections(sections), 0u);
}

}  // namespace
