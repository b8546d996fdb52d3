// A private X server for tests that need X11 (global hotkeys): Xvfb picks a
// free display itself and reports it through -displayfd, so tests never use
// the session's $DISPLAY. XTestKeyboard types on it through XTest.
//
// Header only; a test program that includes it links xcb, xcb-keysyms and
// xcb-xtest.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport_x11 {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { Stop(); }

  // Starts Xvfb and waits (up to 30 s) until it names its display. False
  // with a reason when Xvfb is missing or does not come up.
  bool Start(std::string& error) { return Start(error, 640, 480); }
  bool Start(std::string& error, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return Fail(error, "pipe");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise reset (keymap included) whenever
    // its last client leaves.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset",
                                     "-screen", "0", screen};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = 0;
      return Fail(error, "Xvfb could not be started (is it installed?)");
    }
    const bool ok = ReadDisplay(fds[0]);
    close(fds[0]);
    if (!ok) {
      Stop();
      return Fail(error, "Xvfb did not report a display");
    }
    return true;
  }

  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  static bool Fail(std::string& error, const char* what) {
    error = what;
    return false;
  }

  bool ReadDisplay(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c = 0;
      const ssize_t n = read(fd, &c, 1);
      if (n <= 0) return false;  // Xvfb ended
      if (c == '\n') break;
      number.push_back(c);
    }
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  pid_t pid_ = 0;
  std::string display_;
};

// Synthetic key presses through XTest on its own connection.
class XTestKeyboard {
 public:
  explicit XTestKeyboard(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
  }
  ~XTestKeyboard() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
  }
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  bool Ok() const { return symbols_ != nullptr; }
  xcb_connection_t* Connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }

  xcb_keycode_t Keycode(xcb_keysym_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
  }

  // Presses the keys in order and releases them in reverse, then waits
  // until the server has handled all of it.
  void Chord(std::initializer_list<xcb_keysym_t> keysyms) {
    std::vector<xcb_keycode_t> codes;
    for (xcb_keysym_t k : keysyms) codes.push_back(Keycode(k));
    for (xcb_keycode_t c : codes) Fake(XCB_KEY_PRESS, c);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) Fake(XCB_KEY_RELEASE, *it);
    Sync();
  }

  // Gives a key one keysym on every level. The server's default keymap
  // makes Ctrl+Alt+F1..F12 switch virtual terminals, which it handles
  // itself; tests that type Ctrl+Alt+F9 first make F9 a plain key.
  void MakePlainKey(xcb_keysym_t keysym) {
    xcb_keycode_t code = Keycode(keysym);
    xcb_change_keyboard_mapping(connection_, 1, code, 1, &keysym);
    Sync();
  }

  // Grabs a combination on the root as another client would.
  bool GrabAsOtherClient(xcb_keysym_t keysym, uint16_t mask) {
    xcb_generic_error_t* e = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, mask, Keycode(keysym),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(e);
    return e == nullptr;
  }
  void UngrabAll() {
    xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
    Sync();
  }

  void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

 private:
  void Fake(uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_key_symbols_t* symbols_ = nullptr;
  xcb_window_t root_ = 0;
};

// Keysyms the tests type.
inline constexpr xcb_keysym_t kXkControlL = 0xffe3;
inline constexpr xcb_keysym_t kXkAltL = 0xffe9;
inline constexpr xcb_keysym_t kXkNumLock = 0xff7f;
inline constexpr xcb_keysym_t kXkF9 = 0xffc6;
inline constexpr xcb_keysym_t kXkA = 0x61;

}  // namespace testsupport_x11
