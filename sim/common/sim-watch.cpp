// Watchpoints: the options that create, list and delete them, arming them
// through the event module, and what a firing does.
#include "sim-watch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "sim-main.h"

namespace {

// Turns watch options into scheduled events and decides what happens when one fires. Installing
// counts the target's interrupt names and generates one option for each pairing of type and
// action, with both packed into the option number. The option handler unpacks that number, appends
// a point to the list held in the descriptor's watchpoint state and schedules its event. The event
// later calls back with the point, which is armed again or deleted before the run is halted or the
// target's interrupt handler is called. The interrupt count must stay fixed once option numbers
// exist, because packing and unpacking both divide by it.
enum {
  OPTION_WATCH_DELETE = 130,
  OPTION_WATCH_INFO = 131,
  OPTION_WATCH_CLOCK = 132,
  OPTION_WATCH_CYCLES = 133,
  OPTION_WATCH_PC = 134,
  OPTION_WATCH_OP = 135,
};

const char *default_interrupt_names[] = {"int", nullptr};

const char *watchpoint_type_to_str(watchpoint_type type) {
  switch (type) {
    case pc_watchpoint: return "pc";
    case clock_watchpoint: return "clock";
    case cycles_watchpoint: return "cycles";
    default: return "(invalid-type)";
  }
}

const char *interrupt_nr_to_str(SIM_DESC sd, int interrupt_nr) {
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  if (interrupt_nr < 0)
    return "(invalid-interrupt)";
  // Numbers below the count index the target's own names; the number equal to the count is the
  // extra action that halts the run.
  if (interrupt_nr < watch->nr_interrupts)
    return watch->interrupt_names[interrupt_nr];
  return "breakpoint";
}

// Packs type and action into one number, with the actions of a type adjacent. With one interrupt
// there are two actions, so clock (1) with breakpoint (1) gives 135 + 1 * 2 + 1 = 138.
int type_to_option(SIM_DESC sd, watchpoint_type type, int interrupt_nr) {
  return OPTION_WATCH_OP + type * (STATE_WATCHPOINTS(sd)->nr_interrupts + 1) + interrupt_nr;
}

// Inverse of type_to_option for the type: with one interrupt, 138 gives (138 - 135) / 2 = 1,
// clock.
watchpoint_type option_to_type(SIM_DESC sd, int option) {
  int type = (option - OPTION_WATCH_OP) / (STATE_WATCHPOINTS(sd)->nr_interrupts + 1);
  // A number past the last generated row would otherwise become a type that no switch here
  // handles.
  sim_assert(sd, type >= 0 && type < nr_watchpoint_types,
             "type >= 0 && type < nr_watchpoint_types");
  return static_cast<watchpoint_type>(type);
}

// The remainder is the action: 138 gives 3 % 2 = 1, which equals the count of one interrupt and so
// means breakpoint.
int option_to_interrupt_nr(SIM_DESC sd, int option) {
  return (option - OPTION_WATCH_OP) % (STATE_WATCHPOINTS(sd)->nr_interrupts + 1);
}

// Declared early because scheduling passes it as the callback while it calls the scheduler itself
// for periodic points.
void handle_watchpoint(SIM_DESC sd, void *data);

// Deletes every watchpoint with identifier IDENT or of type TYPE.
bool do_watchpoint_delete(SIM_DESC sd, int ident, watchpoint_type type) {
  // Callers that want one criterion pass a value that matches nothing for the other: identifier 0,
  // since numbering increments before use, or invalid_watchpoint, which no created point has.
  bool found = false;
  // Walks the address of the link rather than the node, so removing the head needs no special
  // case.
  sim_watch_point **link = &STATE_WATCHPOINTS(sd)->points;
  while (sim_watch_point *point = *link) {
    if (point->ident == ident || point->type == type) {
      *link = point->next;
      // The event carries the point as its data, so it is descheduled before the point is freed.
      sim_events_deschedule(sd, point->event);
      zfree(point);
      found = true;
    } else {
      // Advance only when nothing was removed; after a removal the same link already holds the
      // next point.
      link = &point->next;
    }
  }
  return found;
}

// Arms one point according to its type and keeps the event handle in it, which deletion needs
// later. Creation, module init and the re-arming of periodic points all come through here.
SIM_RC schedule_watchpoint(SIM_DESC sd, sim_watch_point *point) {
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  switch (point->type) {
    case pc_watchpoint:
      point->event = sim_events_watch_sim(sd, watch->pc, watch->sizeof_pc, 0, point->is_within,
                                          point->arg0, point->arg1, handle_watchpoint, point);
      return SIM_RC_OK;
    case clock_watchpoint:
      point->event = sim_events_watch_clock(sd, static_cast<unsigned>(point->arg0),
                                            handle_watchpoint, point);
      return SIM_RC_OK;
    case cycles_watchpoint:
      // The count is relative to now, so a periodic point counts again from its latest firing.
      point->event = sim_events_schedule(sd, static_cast<int64_t>(point->arg0),
                                         handle_watchpoint, point);
      return SIM_RC_OK;
    default:
      sim_engine_abort(sd, nullptr, 0, "handle_watchpoint - internal error - bad switch");
  }
}

void handle_watchpoint(SIM_DESC sd, void *data) {
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  sim_watch_point *point = static_cast<sim_watch_point *>(data);
  // Copied first because the deletion below frees the point.
  int interrupt_nr = point->interrupt_nr;
  if (point->is_periodic)
    schedule_watchpoint(sd, point);
  else
    do_watchpoint_delete(sd, point->ident, invalid_watchpoint);
  // The number one past the last interrupt is the breakpoint action.
  if (interrupt_nr == watch->nr_interrupts)
    sim_engine_halt(sd, nullptr, nullptr, 0, sim_stopped, SIM_SIGINT);
  // The handler receives the address of the slot in the name array, not the string itself.
  if (watch->interrupt_handler != nullptr)
    watch->interrupt_handler(sd, &watch->interrupt_names[interrupt_nr]);
}

// Builds a point from the option number and its argument, then arms it. The type parameter is
// ignored, since the option number already holds the type.
SIM_RC do_watchpoint_create(SIM_DESC sd, watchpoint_type, int opt, char *arg) {
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  sim_watch_point *point = ZALLOC<sim_watch_point>();
  point->ident = ++watch->last_point_nr;
  // Appending at the tail keeps the listing in order of creation.
  sim_watch_point **tail = &watch->points;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = point;

  point->type = option_to_type(sd, opt);
  point->interrupt_nr = option_to_interrupt_nr(sd, opt);
  point->is_within = 1;
  // Both prefixes may come in either order and may repeat. For example, !0x100,0x1ff clears
  // is_within and leaves the range 0x100 to 0x1ff to be parsed.
  for (;; arg++) {
    if (*arg == '+')
      point->is_periodic = 1;
    else if (*arg == '!')
      point->is_within = 0;
    else
      break;
  }
  char *rest;
  point->arg0 = strtoul(arg, &rest, 0);
  // Without a comma the range collapses to the single value arg0. Base 0 accepts decimal, 0x and
  // leading-zero octal forms.
  point->arg1 = *rest == ',' ? strtoul(rest + 1, nullptr, 0) : point->arg0;
  return schedule_watchpoint(sd, point);
}

// Prints each point in the syntax the options accept, with values in hex, so a count of 1000
// appears as 0x3e8.
void do_watchpoint_info(SIM_DESC sd) {
  sim_io_printf(sd, "Watchpoints:\n");
  for (sim_watch_point *point = STATE_WATCHPOINTS(sd)->points; point; point = point->next) {
    sim_io_printf(sd, "%3d: watch %s %s ", point->ident, watchpoint_type_to_str(point->type),
                  interrupt_nr_to_str(sd, point->interrupt_nr));
    if (point->is_periodic)
      sim_io_printf(sd, "+");
    if (!point->is_within)
      sim_io_printf(sd, "!");
    sim_io_printf(sd, "0x%lx", point->arg0);
    if (point->arg1 != point->arg0)
      sim_io_printf(sd, ",0x%lx", point->arg1);
    sim_io_printf(sd, "\n");
  }
}

// Deletes by type alone and reports failure with the caller's message when no point of that type
// exists.
SIM_RC delete_of_type(SIM_DESC sd, watchpoint_type type, const char *message) {
  if (do_watchpoint_delete(sd, 0, type))
    return SIM_RC_OK;
  sim_io_eprintf(sd, "%s", message);
  return SIM_RC_FAIL;
}

SIM_RC watchpoint_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int) {
  // Generated numbers start at OPTION_WATCH_OP and the fixed ones lie below it, so this test has
  // to precede the switch.
  if (opt >= OPTION_WATCH_OP)
    return do_watchpoint_create(sd, invalid_watchpoint, opt, arg);
  switch (opt) {
    case OPTION_WATCH_DELETE:
      // A leading digit selects deletion by identifier; other arguments are taken as type names,
      // compared without regard to case.
      if (isdigit(static_cast<unsigned char>(arg[0]))) {
        int ident = static_cast<int>(strtol(arg, nullptr, 0));
        if (!do_watchpoint_delete(sd, ident, invalid_watchpoint)) {
          sim_io_eprintf(sd, "Watchpoint %d not found\n", ident);
          return SIM_RC_FAIL;
        }
        return SIM_RC_OK;
      }
      if (strcasecmp(arg, "all") == 0) {
        // Finding nothing is not an error for "all", unlike deletion of a single type.
        for (watchpoint_type type : {pc_watchpoint, clock_watchpoint, cycles_watchpoint})
          do_watchpoint_delete(sd, 0, type);
        return SIM_RC_OK;
      }
      if (strcasecmp(arg, "pc") == 0)
        return delete_of_type(sd, pc_watchpoint, "No PC watchpoints found\n");
      if (strcasecmp(arg, "clock") == 0)
        return delete_of_type(sd, clock_watchpoint, "No CLOCK watchpoints found\n");
      if (strcasecmp(arg, "cycles") == 0)
        return delete_of_type(sd, cycles_watchpoint, "No CYCLES watchpoints found\n");
      sim_io_eprintf(sd, "Unknown watchpoint type `%s'\n", arg);
      return SIM_RC_FAIL;
    case OPTION_WATCH_INFO:
      do_watchpoint_info(sd);
      return SIM_RC_OK;
    default:
      sim_io_eprintf(sd, "Unknown watch option %d\n", opt);
      return SIM_RC_FAIL;
  }
}

constexpr OPTION watchpoint_options[] = {
    {{"watch-delete", required_argument, nullptr, OPTION_WATCH_DELETE}, '\0',
     "IDENT|all|pc|cycles|clock", "Delete a watchpoint", watchpoint_option_handler, nullptr},
    {{"watch-info", no_argument, nullptr, OPTION_WATCH_INFO}, '\0', nullptr,
     "List scheduled watchpoints", watchpoint_option_handler, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

// Arms the watchpoints again after the event module's init emptied its
// lists (those created by command-line options before init among them).
SIM_RC sim_watchpoint_init(SIM_DESC sd) {
  // Each point gets a new event handle here, replacing the one from the emptied lists.
  for (sim_watch_point *point = STATE_WATCHPOINTS(sd)->points; point; point = point->next)
    schedule_watchpoint(sd, point);
  return SIM_RC_OK;
}

// The generated rows, one per type and action; they and their strings live
// as long as the descriptor.
void add_generated_options(SIM_DESC sd) {
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  int nr_actions = watch->nr_interrupts + 1;
  int nr_rows = nr_watchpoint_types * nr_actions;
  // The extra row stays zeroed, and its null name ends the table.
  OPTION *table = NZALLOC<OPTION>(static_cast<size_t>(nr_rows) + 1);
  for (int interrupt_nr = 0; interrupt_nr < nr_actions; interrupt_nr++) {
    for (int type = 0; type < nr_watchpoint_types; type++) {
      // Rows are grouped by action while option numbers are grouped by type, so a row's index is
      // not its option number less the base.
      OPTION *row = &table[nr_watchpoint_types * interrupt_nr + type];
      const char *type_name = watchpoint_type_to_str(static_cast<watchpoint_type>(type));
      const char *action = interrupt_nr_to_str(sd, interrupt_nr);
      // "watch--" counts the prefix and both hyphens: watch-pc-int needs 7 + 2 + 3 characters and
      // one for the terminator.
      size_t len = strlen("watch--") + strlen(type_name) + strlen(action) + 1;
      char *name = static_cast<char *>(zalloc(len));
      snprintf(name, len, "watch-%s-%s", type_name, action);
      row->opt.name = name;
      row->opt.has_arg = required_argument;
      row->opt.val = type_to_option(sd, static_cast<watchpoint_type>(type), interrupt_nr);
      row->doc = "";
      row->doc_name = "";
      row->handler = watchpoint_option_handler;
    }
  }
  static const char cycles_doc[] =
      "Watch the simulator, take ACTION in COUNT cycles (`+' for every COUNT cycles), ACTION is";
  // sizeof already counts the terminator, so each action adds just a space and its name.
  size_t len = sizeof cycles_doc;
  for (int i = 0; i < nr_actions; i++)
    len += 1 + strlen(interrupt_nr_to_str(sd, i));
  char *doc = static_cast<char *>(zalloc(len));
  strcpy(doc, cycles_doc);
  for (int i = 0; i < nr_actions; i++) {
    strcat(doc, " ");
    strcat(doc, interrupt_nr_to_str(sd, i));
  }
  // The first three rows carry the help for the three families. Their doc_name replaces the name
  // shown, so the text need not match the type of the row it sits on.
  table[0].arg = "[+]COUNT";
  table[0].doc = doc;
  table[0].doc_name = "watch-cycles-ACTION";
  table[1].arg = "[!]ADDRESS";
  table[1].doc =
      "Watch the PC, take ACTION when matches ADDRESS (in range ADDRESS,ADDRESS), `!' negates "
      "test";
  table[1].doc_name = "watch-pc-ACTION";
  table[2].arg = "[+]MILLISECONDS";
  table[2].doc = "Watch the clock, take ACTION after MILLISECONDS (`+' for every MILLISECONDS)";
  table[2].doc_name = "watch-clock-ACTION";
  sim_add_option_table(sd, nullptr, table);
}

}  // namespace

// Registers the init function and both option tables. A target with its own interrupt names must
// set them before this call, because the generated options are built from them here.
SIM_RC sim_watchpoint_install(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_module_add_init_fn(sd, sim_watchpoint_init);
  sim_add_option_table(sd, nullptr, watchpoint_options);
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  // Without names from the target there is one interrupt, "int", and hence two actions for each
  // type.
  if (watch->interrupt_names == nullptr)
    watch->interrupt_names = default_interrupt_names;
  watch->nr_interrupts = 0;
  while (watch->interrupt_names[watch->nr_interrupts] != nullptr)
    watch->nr_interrupts++;
  // Must follow the count, which sizes the table and enters every option number.
  add_generated_options(sd);
  return SIM_RC_OK;
}
