// The module manager: the framework's modules in their fixed install order
// and the five lists of lifecycle functions they register (init after the
// command line, resume and suspend around every run, uninstall at close,
// info on request).
#ifndef SIM_COMMON_SIM_MODULE_H
#define SIM_COMMON_SIM_MODULE_H

#include "sim-interface.h"

typedef SIM_RC MODULE_INSTALL_FN(SIM_DESC sd);
typedef SIM_RC MODULE_INIT_FN(SIM_DESC sd);
typedef SIM_RC MODULE_RESUME_FN(SIM_DESC sd);
typedef SIM_RC MODULE_SUSPEND_FN(SIM_DESC sd);
typedef void MODULE_UNINSTALL_FN(SIM_DESC sd);
typedef void MODULE_INFO_FN(SIM_DESC sd, int verbose);

struct module_init_list {
  module_init_list *next;
  MODULE_INIT_FN *fn;
};
struct module_resume_list {
  module_resume_list *next;
  MODULE_RESUME_FN *fn;
};
struct module_suspend_list {
  module_suspend_list *next;
  MODULE_SUSPEND_FN *fn;
};
struct module_uninstall_list {
  module_uninstall_list *next;
  MODULE_UNINSTALL_FN *fn;
};
struct module_info_list {
  module_info_list *next;
  MODULE_INFO_FN *fn;
};

struct module_list {
  module_init_list *init_list;
  module_uninstall_list *uninstall_list;
  module_resume_list *resume_list;
  module_suspend_list *suspend_list;
  module_info_list *info_list;
};

// The install functions in their fixed order, null-terminated.
extern MODULE_INSTALL_FN *const modules[];

SIM_RC sim_pre_argv_init(SIM_DESC sd, const char *myname);
SIM_RC sim_post_argv_init(SIM_DESC sd);

SIM_RC sim_module_install(SIM_DESC sd);
// The same over another null-terminated table (tests).
SIM_RC sim_module_install_from(SIM_DESC sd, MODULE_INSTALL_FN *const *table);
SIM_RC sim_module_init(SIM_DESC sd);
SIM_RC sim_module_resume(SIM_DESC sd);
SIM_RC sim_module_suspend(SIM_DESC sd);
void sim_module_uninstall(SIM_DESC sd);
void sim_module_info(SIM_DESC sd, int verbose);

// Init, resume and info functions run in registration order; suspend and
// uninstall functions in reverse order.
void sim_module_add_init_fn(SIM_DESC sd, MODULE_INIT_FN *fn);
void sim_module_add_resume_fn(SIM_DESC sd, MODULE_RESUME_FN *fn);
void sim_module_add_suspend_fn(SIM_DESC sd, MODULE_SUSPEND_FN *fn);
void sim_module_add_uninstall_fn(SIM_DESC sd, MODULE_UNINSTALL_FN *fn);
void sim_module_add_info_fn(SIM_DESC sd, MODULE_INFO_FN *fn);

#endif
