// Small fixtures shared by the test programs.
#pragma once

#include <clocale>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary path, removed with everything
// in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // Writes bytes to path() + "/" + name and returns the full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// Switches the process to a German UTF-8 locale for its lifetime (as Qt does
// from the environment) and back. ok() is false when no German locale is
// installed; tests then run their cases once under the C locale only.
class GermanLocale {
 public:
  GermanLocale();
  ~GermanLocale();
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace testsupport
