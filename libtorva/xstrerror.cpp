// Host error texts, with a fallback for numbers the host does not know.
#include "libtorva.h"

#include <cstdio>
#include <cstring>

namespace {
// "undocumented error #" plus the longest decimal int and the NUL.
char xstrerror_buf[43];
}

const char *xstrerror(int errnum) {
  if (strerrordesc_np(errnum) == nullptr) {
    snprintf(xstrerror_buf, sizeof xstrerror_buf, "undocumented error #%d", errnum);
    return xstrerror_buf;
  }
  return strerror(errnum);
}
