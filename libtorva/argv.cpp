// Argument vectors: splitting a command line with shell-like quoting,
// duplicating and freeing NULL-terminated arrays of heap strings.
#include "libtorva.h"

#include <cstdlib>
#include <cstring>

namespace {
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
}

void freeargv(char **vector) {
  if (vector == nullptr) return;
  for (char **scan = vector; *scan != nullptr; ++scan) free(*scan);
  free(vector);
}

char **dupargv(char **argv) {
  if (argv == nullptr) return nullptr;
  size_t argc = 0;
  while (argv[argc] != nullptr) ++argc;
  auto **copy = static_cast<char **>(malloc((argc + 1) * sizeof(char *)));
  if (copy == nullptr) return nullptr;
  for (size_t i = 0; i < argc; ++i) {
    copy[i] = strdup(argv[i]);
    if (copy[i] == nullptr) {
      copy[i] = nullptr;
      freeargv(copy);
      return nullptr;
    }
    // Keeps the array terminated after each copy, so that it is a valid vector for freeargv at
    // every step.
    copy[i + 1] = nullptr;
  }
  copy[argc] = nullptr;
  return copy;
}

char **buildargv(const char *input) {
  if (input == nullptr) return nullptr;

  // One argument is never longer than the whole input, so a buffer of this size needs no bounds
  // checks below. The size is rounded up to a multiple of 8: 10 characters give 11, then 16.
  size_t buflen = (strlen(input) + 1 + 7) & ~static_cast<size_t>(7);
  char *copybuf = static_cast<char *>(malloc(buflen));
  if (copybuf == nullptr) return nullptr;

  char **argv = nullptr;
  size_t maxargc = 0;
  size_t argc = 0;
  bool squote = false, dquote = false, bsquote = false;

  // Works at any point, since freeargv accepts null and a failed realloc leaves the old block in
  // argv.
  auto fail = [&]() -> char ** {
    freeargv(argv);
    free(copybuf);
    return nullptr;
  };

  // The body runs at least once, so an empty or blank input gives one empty argument, not an empty
  // vector.
  do {
    while (is_blank(*input)) ++input;

    // One slot stays reserved for the terminator: with 8 slots, the array grows to 16 when argc
    // reaches 7.
    if (maxargc == 0 || argc >= maxargc - 1) {
      size_t nmax = maxargc == 0 ? 8 : maxargc * 2;
      auto **nargv = static_cast<char **>(realloc(argv, nmax * sizeof(char *)));
      if (nargv == nullptr) return fail();
      argv = nargv;
      maxargc = nmax;
      argv[argc] = nullptr;
    }

    char *arg = copybuf;
    while (*input != '\0') {
      char c = *input;
      if (is_blank(c) && !squote && !dquote && !bsquote) break;
      // Tested before the quote states, so a backslash also escapes inside single quotes.
      if (bsquote) {
        bsquote = false;
        *arg++ = c;
      } else if (c == '\\') {
        bsquote = true;
      } else if (squote) {
        if (c == '\'')
          squote = false;
        else
          *arg++ = c;
      } else if (dquote) {
        if (c == '"')
          dquote = false;
        else
          *arg++ = c;
      } else if (c == '\'') {
        squote = true;
      } else if (c == '"') {
        dquote = true;
      } else {
        *arg++ = c;
      }
      ++input;
    }
    *arg = '\0';

    argv[argc] = strdup(copybuf);
    if (argv[argc] == nullptr) return fail();
    ++argc;
    argv[argc] = nullptr;

    while (is_blank(*input)) ++input;
  } while (*input != '\0');

  free(copybuf);
  return argv;
}
