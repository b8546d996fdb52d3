/*
 * Decides, without a window, what size events, hand-over frames and folder totals produce; the
 * tracker keeps the last size type and the settled width between calls.
 */
#include "commands/WindowMessageRules.h"

#include "core/TextCodec.h"
#include "i18n/Formatting.h"

namespace commands {

using namespace core;
using namespace i18n;

SizeMessages SizeMessageTracker::OnSize(int sizeType) {
  affinity_.Check("SizeMessageTracker");
  SizeMessages out;
  if (sizeType == kSizeMaximized) {
    out.relayout = true;
  } else if (sizeType == kSizeRestored) {
    // Minimized asks for no relayout; a restore asks for one only when the debounce's Poll allows
    // it.
    out.relayout = debounce_.Poll();
  }
  // sizeType_ starts restored, so a first restored size reports no type change.
  if (sizeType != sizeType_) {
    sizeType_ = sizeType;
    out.columnFit = true;
    out.columnFitWarn = 1;
  }
  return out;
}

SizeMessages SizeMessageTracker::OnExitSizeMove(int width) {
  affinity_.Check("SizeMessageTracker");
  SizeMessages out;
  out.relayout = true;
  out.columnFit = true;
  // width_ starts at 0, so the first settle warns for any nonzero width.
  out.columnFitWarn = width != width_ ? 1 : 0;
  width_ = width;
  return out;
}

std::optional<std::wstring> DecodeHandOver(std::uintptr_t kind, std::string_view bytes) {
  // Fewer than 2 bytes cannot hold one UTF-16 unit.
  if (kind != kHandOverCommandLine || bytes.size() < 2) return std::nullopt;
  std::wstring text = text::Utf16LEToWide(bytes);
  if (text.empty()) return std::nullopt;
  return text;
}

std::wstring FolderListedStatus(std::int64_t fileCount, std::int64_t byteTotal,
                                const QLocale& locale) {
  if (fileCount <= 0) return std::wstring();
  std::wstring text = std::to_wstring(fileCount) + (fileCount == 1 ? L" file, " : L" files, ");
  return text + FormatByteSize(byteTotal, locale);
}

}  // namespace commands
