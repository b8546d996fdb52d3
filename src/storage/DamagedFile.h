// A database file that SQLite cannot use: what is wrong with it, and the
// one thing ever done to such a file, setting it aside under a new name
// (it is never deleted or written).
#pragma once

#include <ctime>
#include <string>

namespace storage {

namespace Database {

enum class FileDamage {
  None,          // missing, empty, or a database file as far as its header tells
  NotADatabase,  // no database header (overwritten, or never one)
  Truncated,     // shorter than its header says, or than a header
  Damaged,       // SQLite found the inside damaged
};

// Reads only the header and the size; never opens the file for writing.
FileDamage DiagnoseDatabaseFile(const std::wstring& path);
// "not a database", "truncated", "damaged"; empty for None.
std::wstring DamageText(FileDamage damage);

// Renames path to path + ".damaged-" + the local date (YYYY-MM-DD), with
// "-2", "-3", ... when that name is taken; a journal beside it goes along
// ("...-journal"), so that a new file under the old name does not take it
// for its own, and its damage mark is removed. Never replaces an existing
// file. The new name, or empty when the rename failed.
std::wstring SetAsideDamagedFile(const std::wstring& path, std::time_t now);

// Damage SQLite found while the program ran is remembered beside the file,
// in path + ".damage-found" (a line of text for whoever looks), until the
// next open has checked the whole file. Failures to write or remove it are
// ignored: the damage is then found again when it is next touched.
std::wstring DamageMarkPath(const std::wstring& path);
void WriteDamageMark(const std::wstring& path, const std::wstring& what);
bool HasDamageMark(const std::wstring& path);
void RemoveDamageMark(const std::wstring& path);

}  // namespace Database

}  // namespace storage
