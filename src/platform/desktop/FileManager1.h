// The desktop's file manager over D-Bus (org.freedesktop.FileManager1):
// show items selected in their folder's window, show their properties.
// Callers pass file URLs already encoded from the names' raw bytes, so a
// name that is not UTF-8 reaches the file manager unchanged. Behind an
// interface so tests record the calls instead of reaching a real bus.
#pragma once

#include <QDBusConnection>
#include <string>
#include <vector>

namespace desktop {

class FileManager1 {
 public:
  virtual ~FileManager1() = default;
  // False when the service is missing, refuses or does not answer in time.
  virtual bool ShowItems(const std::vector<std::string>& uris) = 0;
  virtual bool ShowItemProperties(const std::vector<std::string>& uris) = 0;
};

// The file manager on a bus (the session bus unless tests give their own);
// each call waits at most timeoutMs.
class DBusFileManager1 : public FileManager1 {
 public:
  explicit DBusFileManager1(QDBusConnection bus = QDBusConnection::sessionBus(),
                            int timeoutMs = 3000)
      : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}
  bool ShowItems(const std::vector<std::string>& uris) override;
  bool ShowItemProperties(const std::vector<std::string>& uris) override;

 private:
  bool Call(const char* method, const std::vector<std::string>& uris);
  QDBusConnection bus_;
  int timeoutMs_;
};

// Opens an encoded URL with the desktop's default application: through
// QDesktopServices when QUrl keeps its bytes, else `xdg-open` started
// directly with the URL as its one argument (never through a shell).
bool OpenEncodedUrl(const std::string& url);

}  // namespace desktop
