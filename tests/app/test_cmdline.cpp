#include "app/CmdLineParser.h"
#include "app/OwnCommandLine.h"
#include "core/TextCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/StrUtils.h"

using namespace core;
using namespace app;

namespace {

using Texts = std::vector<std::wstring>;

struct Parsed {
  Texts parameters, names, values;
};

Parsed ParseWith(std::wstring_view prefixes, const std::wstring& line) {
  console::CmdLineParser p(prefixes);
  p.Parse(line, false, true);
  return {p.GetParameters(), p.GetOptionNames(), p.GetOptionValues()};
}

// The grammar, once with this platform's prefixes (hyphens only) and once
// with the slash as well. Only tokens starting with "/" read differently.
TEST(CmdLineParser, GrammarWithAndWithoutSlashOptions) {
  struct Case {
    std::wstring args;  // after the program path
    Parsed hyphenOnly;
    Parsed withSlash;
  };
  const Case cases[] = {
      {L"--start-fract=0.25", {{}, {L"start-fract"}, {L"0.25"}}, {{}, {L"start-fract"}, {L"0.25"}}},
      {L"-x", {{}, {L"x"}, {L""}}, {{}, {L"x"}, {L""}}},
      {L"-5", {{}, {L"5"}, {L""}}, {{}, {L"5"}, {L""}}},  // a negative number is an option
      {L"--a:b=c", {{}, {L"a:b"}, {L"c"}}, {{}, {L"a:b"}, {L"c"}}},  // "=" before ":"
      {L"-k:v:w", {{}, {L"k"}, {L"v:w"}}, {{}, {L"k"}, {L"v:w"}}},
      {L"--", {{}, {L""}, {L""}}, {{}, {L""}, {L""}}},
      {L"/home/u/a.flac", {{L"/home/u/a.flac"}, {}, {}}, {{}, {L"home/u/a.flac"}, {L""}}},
      {L"/start-ramp:500", {{L"/start-ramp:500"}, {}, {}}, {{}, {L"start-ramp"}, {L"500"}}},
      {L"\"/home/u/my music\" --exit-after-peak-scan",
       {{L"/home/u/my music"}, {L"exit-after-peak-scan"}, {L""}},
       {{}, {L"home/u/my music", L"exit-after-peak-scan"}, {L"", L""}}},
      {L"C:\\music\\a.mp3 rel/path",
       {{L"C:\\music\\a.mp3", L"rel/path"}, {}, {}},
       {{L"C:\\music\\a.mp3", L"rel/path"}, {}, {}}},
  };
  for (const Case& c : cases) {
    const std::wstring line = L"quorvel " + c.args;
    const Parsed hyphen = ParseWith(console::kOptionPrefixes, line);
    EXPECT_EQ(hyphen.parameters, c.hyphenOnly.parameters) << c.args;
    EXPECT_EQ(hyphen.names, c.hyphenOnly.names) << c.args;
    EXPECT_EQ(hyphen.values, c.hyphenOnly.values) << c.args;
    const Parsed slash = ParseWith(L"-/", line);
    EXPECT_EQ(slash.parameters, c.withSlash.parameters) << c.args;
    EXPECT_EQ(slash.names, c.withSlash.names) << c.args;
    EXPECT_EQ(slash.values, c.withSlash.values) << c.args;
  }
}

TEST(CmdLineParser, ProgramPathAppendAndCounts) {
  console::CmdLineParser p;
  EXPECT_EQ(p.Parse(L"\"/opt/my apps/quorvel\"", false, true), 1);
  EXPECT_EQ(p.GetArguments(), Texts{L"/opt/my apps/quorvel"});
  EXPECT_EQ(p.GetParameterCount(), 0);
  EXPECT_TRUE(p.GetOptionNames().empty());

  // Without firstIsProgram the first token is a parameter like any other.
  EXPECT_EQ(p.Parse(L"a -b", false, false), 2);
  EXPECT_EQ(p.GetParameters(), Texts{L"a"});

  // Append keeps what was there; a new parse without it starts over.
  EXPECT_EQ(p.Parse(L"c", true, false), 3);
  EXPECT_EQ(p.GetParameters(), (Texts{L"a", L"c"}));
  EXPECT_EQ(p.Parse(L"", false, true), 0);
  EXPECT_TRUE(p.GetArguments().empty());
  EXPECT_TRUE(p.GetParameters().empty());
}

TEST(CmdLineParser, ParametersByIndex) {
  console::CmdLineParser p;
  EXPECT_EQ(p.GetParameter(-1), L"");  // empty list
  EXPECT_EQ(p.GetParameter(0), L"");
  p.Parse(L"prog one two three", false, true);
  EXPECT_EQ(p.GetParameter(0), L"one");
  EXPECT_EQ(p.GetParameter(-1), L"three");
  EXPECT_EQ(p.GetParameter(-3), L"one");
  EXPECT_EQ(p.GetParameter(-4), L"");
  EXPECT_EQ(p.GetParameter(3), L"");
}

TEST(CmdLineParser, OptionsNthAndDefaults) {
  console::CmdLineParser p;
  p.Parse(L"prog --start-fract=0.25 file --start-fract=0.75 --start-ramp --Gain=2", false, true);
  int index = -1;
  EXPECT_TRUE(p.FindOption(L"start-fract", &index, 0));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(p.FindOption(L"start-fract", &index, 1));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(p.FindOption(L"start-fract", &index, 2));
  EXPECT_EQ(index, 0);                                             // reset even when not found
  EXPECT_FLOAT_EQ(p.GetOptionFloat(L"start-fract", 9.0f), 0.25f);  // the first one
  EXPECT_FLOAT_EQ(p.GetOptionFloat(L"start-ramp", 9.0f), 0.0f);    // present without value
  EXPECT_FLOAT_EQ(p.GetOptionFloat(L"missing", 9.0f), 9.0f);
  EXPECT_EQ(p.GetOptionValue(L"start-fract"), L"0.25");
  EXPECT_EQ(p.GetOptionValue(L"missing"), L"");

  // Names are compared exactly unless asked otherwise.
  EXPECT_FALSE(p.HasOption(L"gain"));
  EXPECT_TRUE(p.HasOption(L"Gain"));
  p.SetCaseInsensitiveNames(true);
  EXPECT_TRUE(p.HasOption(L"gain"));
  EXPECT_FLOAT_EQ(p.GetOptionFloat(L"GAIN", 0.0f), 2.0f);
}

TEST(CmdLineParser, HandOverRoundTripAndBadInput) {
  // The second instance joins its argv; the first parses the same thing.
  const Texts argv = {L"/usr/bin/quorvel", L"/home/u/My \"Best\" Songs\\", L"--start-ramp=500",
                      L""};
  console::CmdLineParser p;
  EXPECT_EQ(p.Parse(str::JoinCommandLine(argv), false, true), 4);
  EXPECT_EQ(p.GetParameters(), (Texts{L"/home/u/My \"Best\" Songs\\", L""}));
  EXPECT_FLOAT_EQ(p.GetOptionFloat(L"start-ramp", 0.0f), 500.0f);

  // Unbalanced quotes and odd values never crash and keep what they can.
  p.Parse(L"prog \"/home/u/open ended --x=1", false, true);
  EXPECT_EQ(p.GetParameters(), Texts{L"/home/u/open ended --x=1"});
  p.Parse(L"prog --start-fract=abc --n=1e999 \"", false, true);
  EXPECT_FLOAT_EQ(p.GetOptionFloat(L"start-fract", 1.0f), 0.0f);
  EXPECT_TRUE(std::isinf(p.GetOptionFloat(L"n", 0.0f)));
}

}  // namespace

namespace {

// What a second start hands over must name the same files in a process
// with another current folder.
TEST(OwnCommandLine, PositionalParametersBecomeAbsolute) {
  const char* argv[] = {"quorvel", "a b.flac", "--start-fract=0.5", "/abs/x.mp3", "sub/\xff.wav",
                        ""};
  const std::wstring line = OwnCommandLine(6, argv, "/home/ann/music");
  console::CmdLineParser p;
  p.Parse(line, false, true);
  ASSERT_EQ(p.GetParameterCount(), 4);
  EXPECT_EQ(p.GetParameter(0), L"/home/ann/music/a b.flac");
  EXPECT_EQ(p.GetParameter(1), L"/abs/x.mp3");
  EXPECT_EQ(text::FileNameFromWide(p.GetParameter(2)), "/home/ann/music/sub/\xff.wav");
  EXPECT_EQ(p.GetParameter(3), L"");
  EXPECT_EQ(p.GetOptionValue(L"start-fract"), L"0.5");
  EXPECT_EQ(p.GetArguments().front(), L"quorvel");
}

}  // namespace
