// The host service table a simulator client hands to the simulator: every
// file, console and process service the simulated program or the simulator
// needs goes through these entries. The default table (`default_callback`)
// serves them with the host's own calls and keeps the simulated program's
// file descriptor table.
#ifndef CALLBACK_H
#define CALLBACK_H

#include <cstdarg>

struct stat;

// One host/target value pair of a conversion map.
struct CB_TARGET_DEFS_MAP {
  int host_val;
  int target_val;
};

// Result of map loading.
enum CB_RC { CB_RC_OK = 0, CB_RC_ERR = 1, CB_RC_ACCESS = 2, CB_RC_NO_MEM = 3 };

typedef struct host_callback_struct host_callback;

// Number of target descriptor slots.
inline constexpr int MAX_CALLBACK_FDS = 10;

struct host_callback_struct {
  int (*close)(host_callback *, int);
  int (*get_errno)(host_callback *);
  int (*isatty)(host_callback *, int);
  int (*lseek)(host_callback *, int, long, int);
  int (*open)(host_callback *, const char *, int);
  int (*read)(host_callback *, int, char *, int);
  int (*read_stdin)(host_callback *, char *, int);
  int (*rename)(host_callback *, const char *, const char *);
  int (*system)(host_callback *, const char *);
  long (*time)(host_callback *, long *);
  int (*unlink)(host_callback *, const char *);
  int (*write)(host_callback *, int, const char *, int);
  int (*write_stdout)(host_callback *, const char *, int);
  void (*flush_stdout)(host_callback *);
  int (*write_stderr)(host_callback *, const char *, int);
  void (*flush_stderr)(host_callback *);
  int (*stat)(host_callback *, const char *, struct stat *);
  int (*fstat)(host_callback *, int, struct stat *);
  int (*poll_quit)(host_callback *);  // may be null
  int (*shutdown)(host_callback *);
  int (*init)(host_callback *);
  void (*printf_filtered)(host_callback *, const char *, ...);
  void (*vprintf_filtered)(host_callback *, const char *, va_list);
  void (*evprintf_filtered)(host_callback *, const char *, va_list);
  void (*error)(host_callback *, const char *, ...);  // the default never returns

  int last_errno;  // host numbering
  int fdmap[MAX_CALLBACK_FDS];
  char fdopen[MAX_CALLBACK_FDS];
  char alwaysopen[MAX_CALLBACK_FDS];

  CB_TARGET_DEFS_MAP *syscall_map;
  CB_TARGET_DEFS_MAP *errno_map;
  CB_TARGET_DEFS_MAP *open_map;
  CB_TARGET_DEFS_MAP *signal_map;
  const char *stat_map;

  int magic;
};

inline constexpr int HOST_CALLBACK_MAGIC = 0x1261;

// The process-wide default table; call its `init` entry before use.
extern host_callback default_callback;

// Default maps of the MIPS target.
extern CB_TARGET_DEFS_MAP cb_init_syscall_map[];
extern CB_TARGET_DEFS_MAP cb_init_errno_map[];
extern CB_TARGET_DEFS_MAP cb_init_open_map[];

int cb_host_to_target_errno(host_callback *cb, int host_val);
int cb_target_to_host_open(host_callback *cb, int target_val);
int cb_target_to_host_syscall(host_callback *cb, int target_val);
int cb_host_to_target_stat(host_callback *cb, const struct stat *hs, void *ts);
CB_RC cb_read_target_syscall_maps(host_callback *cb, const char *file);

void sim_cb_printf(host_callback *cb, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
void sim_cb_eprintf(host_callback *cb, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

#endif
