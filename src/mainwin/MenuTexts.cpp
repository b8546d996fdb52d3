/*
 * Builds the texts the main menu needs from plain values: the web-link confirmation, the
 * waveform-cache question and the sleep-method caption. Each function is independent and keeps no
 * state.
 */
#include "mainwin/MenuTexts.h"

#include "core/StrUtils.h"

namespace mainwin {

using namespace core;

std::wstring LinkConfirmationText(std::wstring_view address) {
  // find returns npos when there is no '?', and substr(0, npos) then keeps the whole address;
  // "a/b?x=1" shows "a/b".
  const std::wstring_view shown = address.substr(0, address.find(L'?'));
  return L"The link you clicked requires Quorvel to open your web browser.\n"
         L"None of your personal information is transmitted.\n"
         L"\n" +
         std::wstring(shown) + L"\n\nIs that okay with you?";
}

std::wstring ClearCacheQuestion(std::uint64_t bytes) {
  // Decimal megabytes, not binary: 500,000 bytes give 0.5, shown as "0.5".
  const double megabytes = static_cast<double>(bytes) / 1000000.0;
  std::wstring number;
  str::MultiByteToWide(str::DoubleToStringFixed(megabytes, 1).c_str(), number);
  return L"Do you want to clear the waveform cache now?\nThis will free up " + number +
         L" MB of space.";
}

std::wstring SleepMethodMenuCaption(std::int32_t method) {
  static const wchar_t* const kCaptions[] = {L"Stop ...",      L"Exit ...",      L"Suspend ...",
                                             L"Hibernate ...", L"Power off ...", L"Log off ...",
                                             L"Lock ..."};
  // Range check before indexing; method 1 maps to index 0 and 7 to index 6.
  if (method < 1 || method > 7) return L"";
  return kCaptions[method - 1];
}

}  // namespace mainwin
