// Process exit with an optional clean-up hook.
#include "libtorva.h"

#include <cstdlib>

void (*_xexit_cleanup)(void) = nullptr;

void xexit(int code) {
  if (_xexit_cleanup != nullptr) _xexit_cleanup();
  exit(code);
}
