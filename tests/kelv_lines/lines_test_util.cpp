/*
 * Runs one lookup and copies its names into the answer's own strings, a null name becoming an
 * empty one.
 */
#include "lines_test_util.h"

LineAnswer nearest_line(kelv *abfd, asection *sec, asymbol **syms, kelv_vma offset) {
  const char *file = nullptr, *func = nullptr;
  unsigned line = 0;
  LineAnswer a;
  a.found = kelv_find_nearest_line(abfd, sec, syms, offset, &file, &func, &line);
  if (file != nullptr) a.file = file;
  if (func != nullptr) a.function = func;
  a.line = line;
  return a;
}
