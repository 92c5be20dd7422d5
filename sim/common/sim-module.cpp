// The module manager: installs the framework's modules in their fixed order
// and keeps the lists of lifecycle functions they register.
#include "sim-module.h"

#include <cstdio>
#include <cstring>

#include "sim-main.h"

// The order counts: init, resume and info functions run in it, suspend and uninstall functions in
// reverse. The null entry stops the install loop.
MODULE_INSTALL_FN *const modules[] = {
    standard_install,  sim_events_install, sim_engine_install,  trace_install,
    profile_install,   sim_core_install,   sim_memopt_install, sim_watchpoint_install,
    nullptr,
};
// Eight modules and the closing null; adding or removing a module means changing this count too.
static_assert(sizeof(modules) / sizeof(modules[0]) == 8 + 1);

namespace {

// The default argument is evaluated where the call stands, so a failed check reports the caller's
// location, not this helper's.
void check_installed(SIM_DESC sd, source_location loc = source_location::current()) {
  sim_check_magic(sd, loc);
  sim_assert(sd, STATE_MODULES(sd) != nullptr, "STATE_MODULES (sd) != NULL", loc);
}

template <class Node> void free_list(Node *node) {
  while (node) {
    // The link is read before the node that holds it is freed.
    Node *next = node->next;
    zfree(node);
    node = next;
  }
}

// Appends FN at the end of the list at HEAD.
template <class Node, class Fn> void append(Node *&head, Fn *fn) {
  // Tail is the address of the link to fill, so an empty list needs no special case. The new node
  // comes zeroed, which ends the list.
  Node **tail = &head;
  while (*tail)
    tail = &(*tail)->next;
  Node *node = ZALLOC<Node>();
  node->fn = fn;
  *tail = node;
}

// Puts FN at the head of the list at HEAD.
template <class Node, class Fn> void prepend(Node *&head, Fn *fn) {
  // Used for functions that must run in the reverse of install order.
  Node *node = ZALLOC<Node>();
  node->fn = fn;
  node->next = head;
  head = node;
}

// Calls every function of a list in list order; the first failure ends the
// walk.
template <class Node> SIM_RC run_list(SIM_DESC sd, Node *node) {
  // Functions that already succeeded are not undone here; that is left to the caller.
  for (; node; node = node->next)
    if (node->fn(sd) != SIM_RC_OK)
      return SIM_RC_FAIL;
  return SIM_RC_OK;
}

}  // namespace

// First step of a simulator's setup: names, default configuration, then the modules. The module
// list must still be null, so a second call without an uninstall between them fails the assertion.
SIM_RC sim_pre_argv_init(SIM_DESC sd, const char *myname) {
  sim_check_magic(sd);
  sim_assert(sd, STATE_MODULES(sd) == nullptr, "STATE_MODULES (sd) == NULL");
  // Keeps what follows the last slash, so "/opt/bin/run" becomes "run"; a name without a slash, or
  // null, is used as given.
  const char *slash = myname ? strrchr(myname, '/') : nullptr;
  STATE_MY_NAME(sd) = slash ? slash + 1 : myname;
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    char buf[32];
    snprintf(buf, sizeof buf, "cpu%d", i);
    // Each name needs its own block, with one byte for the terminator, because buf lives for one
    // pass of the loop.
    char *name = static_cast<char *>(zalloc(strlen(buf) + 1));
    strcpy(name, buf);
    CPU_NAME(STATE_CPU(sd, i)) = name;
  }
  sim_config_default(sd);
  return sim_module_install(sd);
}

// Second step, which needs the modules installed. Each processor gets its index and its link back
// to the descriptor before the init functions run, so they can rely on both.
SIM_RC sim_post_argv_init(SIM_DESC sd) {
  check_installed(sd);
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    CPU_INDEX(STATE_CPU(sd, i)) = i;
    CPU_STATE(STATE_CPU(sd, i)) = sd;
  }
  return sim_module_init(sd);
}

SIM_RC sim_module_install(SIM_DESC sd) { return sim_module_install_from(sd, modules); }

// Installs from a null-terminated table, stopping at the first failure.
SIM_RC sim_module_install_from(SIM_DESC sd, MODULE_INSTALL_FN *const *table) {
  sim_check_magic(sd);
  sim_assert(sd, STATE_MODULES(sd) == nullptr, "STATE_MODULES (sd) == NULL");
  // Created before the loop because the functions that add to the lists assert that it exists.
  STATE_MODULES(sd) = ZALLOC<module_list>();
  for (MODULE_INSTALL_FN *const *install = table; *install; install++) {
    if ((*install)(sd) != SIM_RC_OK) {
      // Runs the uninstall functions registered so far and clears the list, so a failed install
      // leaves none of its lists behind.
      sim_module_uninstall(sd);
      sim_assert(sd, STATE_MODULES(sd) == nullptr, "STATE_MODULES (sd) == NULL");
      return SIM_RC_FAIL;
    }
  }
  return SIM_RC_OK;
}

SIM_RC sim_module_init(SIM_DESC sd) {
  check_installed(sd);
  return run_list(sd, STATE_MODULES(sd)->init_list);
}

SIM_RC sim_module_resume(SIM_DESC sd) {
  check_installed(sd);
  return run_list(sd, STATE_MODULES(sd)->resume_list);
}

SIM_RC sim_module_suspend(SIM_DESC sd) {
  check_installed(sd);
  return run_list(sd, STATE_MODULES(sd)->suspend_list);
}

// All uninstall functions run before any list is freed, so they still find the module list in
// place. Later ones were put at the head, so the last module installed is taken down first.
void sim_module_uninstall(SIM_DESC sd) {
  check_installed(sd);
  module_list *modules = STATE_MODULES(sd);
  for (module_uninstall_list *node = modules->uninstall_list; node; node = node->next)
    node->fn(sd);
  free_list(modules->init_list);
  free_list(modules->uninstall_list);
  free_list(modules->resume_list);
  free_list(modules->suspend_list);
  free_list(modules->info_list);
  zfree(modules);
  // Lets a later install pass its check that no list exists.
  STATE_MODULES(sd) = nullptr;
}

void sim_module_info(SIM_DESC sd, int verbose) {
  check_installed(sd);
  for (module_info_list *node = STATE_MODULES(sd)->info_list; node; node = node->next)
    node->fn(sd, verbose);
}

void sim_info(SIM_DESC sd, int verbose) {
  sim_check_magic(sd);
  // Either the caller's request or the simulator's own verbose setting gives the detailed form.
  sim_module_info(sd, verbose || STATE_VERBOSE_P(sd));
}

// Meant to be called from a module's install function, once the list exists; init functions then
// run in install order.
void sim_module_add_init_fn(SIM_DESC sd, MODULE_INIT_FN *fn) {
  check_installed(sd);
  append(STATE_MODULES(sd)->init_list, fn);
}

void sim_module_add_resume_fn(SIM_DESC sd, MODULE_RESUME_FN *fn) {
  check_installed(sd);
  append(STATE_MODULES(sd)->resume_list, fn);
}

void sim_module_add_suspend_fn(SIM_DESC sd, MODULE_SUSPEND_FN *fn) {
  check_installed(sd);
  // Placed at the head so that suspending mirrors resuming: the module resumed last is suspended
  // first.
  prepend(STATE_MODULES(sd)->suspend_list, fn);
}

void sim_module_add_uninstall_fn(SIM_DESC sd, MODULE_UNINSTALL_FN *fn) {
  check_installed(sd);
  // Placed at the head so that a module is taken down before those installed ahead of it, on which
  // it may depend.
  prepend(STATE_MODULES(sd)->uninstall_list, fn);
}

void sim_module_add_info_fn(SIM_DESC sd, MODULE_INFO_FN *fn) {
  check_installed(sd);
  append(STATE_MODULES(sd)->info_list, fn);
}
