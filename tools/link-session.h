// One run of kelv-link: its options and what each phase of the link hands
// the next, and the tool's messages, to which the library's link callbacks
// and reports go.
#pragma once

#include "kelv-syms.h"
#include "link-inputs.h"
#include "link-layout.h"
#include "link-options.h"
#include "version-script.h"

struct LinkSession {
  LinkOptions options;
  LinkInputs inputs;
  kelv *out = nullptr;  // the output until it is written
  kelv_link_info info{};
  LinkLayout layout;
  VersionScript versions;  // its trees serve the dynamic sections until the output is written
  bool failed = false;            // the link printed an error of its own
  bool library_reported = false;  // the library printed the reason of a failure
  kelv_error_handler_type previous_handler = nullptr;

  // While a session lives, the library's reports and its exit path (which
  // removes the unwritten output) reach it; one session at a time.
  LinkSession();
  ~LinkSession();
  LinkSession(const LinkSession &) = delete;
  LinkSession &operator=(const LinkSession &) = delete;

  // A failure of the link, as the tool's own line on the error stream.
  void error(const char *fmt, ...);

  // Closes what the link left open: the unwritten output with its format's
  // data, the link hash table, the inputs.
  void release();
};

// The callbacks through which the library reports to the session.
extern const kelv_link_callbacks link_callbacks;

// A library failure: its message, naming WHAT; the exit status 1.
int fail(const char *what);

// The name a message gives a file, or the tool for none.
const char *file_name(kelv *abfd);
