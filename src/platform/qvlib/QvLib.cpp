/*
 * Brings up SQLite once for the process, and qvlib_exit shuts it down.
 */
#include "platform/qvlib/QvLib.h"

#include <sqlite3.h>

namespace qvlib {

bool qvlib_init(int* version) {
  if (version) *version = 1;
  if (sqlite3_initialize() != SQLITE_OK) return false;
  return sqlite3_threadsafe() != 0;
}

void qvlib_exit() { sqlite3_shutdown(); }

}  // namespace qvlib
