/*
 * Implements the folder and locale fixtures: TempDir creates a unique folder with mkdtemp and
 * deletes it on destruction, and GermanLocale switches the process locale to the first German name
 * setlocale accepts, restoring the saved name afterwards.
 */
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X's in place, so the pattern must be a writable buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Adding owner read, write and execute lets remove_all empty folders a test made read-only;
    // errors go into ec, so the destructor never throws.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string full = File(name);
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

GermanLocale::GermanLocale() {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // The name is copied now because the next setlocale call may overwrite the returned string.
  saved_ = current ? current : "C";
  // Systems spell the locale differently; a failed setlocale leaves the locale unchanged.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name)) {
      ok_ = true;
      break;
    }
  }
}

GermanLocale::~GermanLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

}  // namespace testsupport
