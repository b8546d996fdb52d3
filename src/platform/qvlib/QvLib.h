// Set-up and tear-down of the support library, once per process.
#pragma once

namespace qvlib {

// Initialises the SQLite engine the storages share and reports the
// library's interface version (1). False when SQLite cannot be initialised
// or was built without thread safety, which the worker threads rely on.
bool qvlib_init(int* version);
// After every database is closed.
void qvlib_exit();

}  // namespace qvlib
