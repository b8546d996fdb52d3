// Parsing a language file of 5,000 lines: the size of the larger language
// files, which are parsed on the main thread during start-up (the selected
// language and the English base). Aim: well under 5 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "config/BasicIniConfig.h"

using namespace config;

namespace {

// Sections of 50 lines each: header, comments, plain keys, hints with quoted
// values and variables, continuation lines and non-ASCII text.
std::string MakeLanguageFile(int lines) {
  std::string text = "[Translation]\nAuthor=Quorvel\nLanguageName=English\nVersion=1.0\n";
  int written = 4;
  for (int section = 0; written < lines; ++section) {
    text += "\n[Section" + std::to_string(section) + "]\n; comment line\n";
    written += 3;
    for (int k = 0; k < 47 && written < lines; ++k, ++written) {
      const std::string key = "Key" + std::to_string(k);
      switch (k % 6) {
        case 0:
          text += key + "=Plain caption number " + std::to_string(k) + "\n";
          break;
        case 1:
          text += key + ".Hint=\"{App} does something useful here\"\n";
          break;
        case 2:
          text += key + " = Größe und Länge \xE2\x80\x93 ändern\r\n";
          break;
        case 3:
          text += key + "=" + std::to_string(k * 37) + "\n";
          break;
        case 4:
          text += key + "=\"First part of a long text, \"\n";
          break;
        default:
          text += "\"continued on the next line\\nwith a break\"\n";
          break;
      }
    }
  }
  return text;
}

void BM_ParseLanguageFile(benchmark::State& state) {
  const std::string text = MakeLanguageFile(static_cast<int>(state.range(0)));
  BasicIniConfig ini;
  ini.SetVariable(L"{App}", L"Quorvel");
  ini.SetKeyAlias(L"Section1Key0", L"1000");
  for (auto _ : state) {
    ini.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(ini);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseLanguageFile)->Arg(5000)->Unit(benchmark::kMillisecond);

// One value line of 800 KB, a third of it "\n" escapes: the replacement must
// stay linear (in-place replacing moved the tail once per escape, 12 s).
// Aim: a few milliseconds, like any other 800 KB of text.
void BM_ParseLongEscapedLine(benchmark::State& state) {
  std::string text = "[S]\nKey=";
  while (text.size() < 800 * 1024) text += "ab\\ncd";
  text += "\n";
  BasicIniConfig ini;
  for (auto _ : state) {
    ini.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(ini);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLongEscapedLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
