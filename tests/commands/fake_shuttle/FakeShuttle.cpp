// A stand-in for the jog/shuttle vendor library: records every call and,
// when asked, calls the registered callback from a thread of its own, as
// the real one does. Built twice: whole, and (FAKE_SHUTTLE_PARTIAL) with
// only the plain register entry point.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace {
using Callback = void (*)(std::uint32_t, std::uint8_t, std::uint16_t, std::uint32_t);
// Guards `log`, which the register and query entry points and test code may reach from different
// threads.
std::mutex mutex;
// Each recorded call is appended with a trailing ';'.
std::string log;
// Set only by a register call that returns 0; FakeShuttle_Fire calls it.
Callback callback = nullptr;
// Returned by both register entry points; any non-zero value also keeps the callback from being
// stored.
int result = 0;

void Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex);
  log += line + ";";
}
// Formats the two 32-bit arguments as "a,b" for the log.
std::string Pair(std::uint32_t a, std::uint32_t b) {
  return std::to_string(a) + "," + std::to_string(b);
}
}  // namespace

extern "C" {

// Logs "register a,b" and stores `cb` only when the set result is 0.
__attribute__((visibility("default"))) int Shuttle_Register_Callback(Callback cb, std::uint32_t a,
                                                                     std::uint32_t b) {
  Record("register " + Pair(a, b));
  if (result == 0) callback = cb;
  return result;
}

#ifndef FAKE_SHUTTLE_PARTIAL
// Behaves like Shuttle_Register_Callback, but logs with a "global" prefix.
__attribute__((visibility("default"))) int Shuttle_Register_Callback_Global(Callback cb,
                                                                            std::uint32_t a,
                                                                            std::uint32_t b) {
  Record("global " + Pair(a, b));
  if (result == 0) callback = cb;
  return result;
}
// Only logs the call and returns 0; the stored callback stays in place.
__attribute__((visibility("default"))) int Shuttle_Unregister_Callback(std::uint32_t a,
                                                                       std::uint32_t b) {
  Record("unregister " + Pair(a, b));
  return 0;
}
// The window handle `w` is not logged, only the two numbers.
__attribute__((visibility("default"))) int Shuttle_Unregister_Window(std::uintptr_t w,
                                                                     std::uint32_t a,
                                                                     std::uint32_t b) {
  Record("unregister window " + Pair(a, b));
  return 0;
}
#endif

// Test controls.
__attribute__((visibility("default"))) void FakeShuttle_SetResult(int r) { result = r; }
// Copies the log under the lock into a static string, so the pointer returned stays valid after
// the lock is released, until the next call.
__attribute__((visibility("default"))) const char* FakeShuttle_Log() {
  static std::string copy;
  std::lock_guard<std::mutex> lock(mutex);
  copy = log;
  return copy.c_str();
}
// Calls the callback on a new thread, as the vendor library would, and joins it, so the callback
// has finished when this returns. `pressed` is narrowed to a byte, and the last argument is always
// 0; with no callback stored, nothing is called.
__attribute__((visibility("default"))) void FakeShuttle_Fire(std::uint32_t code, int pressed,
                                                             std::uint16_t kind) {
  std::thread t([=] {
    if (callback) callback(code, std::uint8_t(pressed), kind, 0);
  });
  t.join();
}
}
