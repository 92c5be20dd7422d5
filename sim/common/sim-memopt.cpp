// Memory regions, aliases, fill, file mappings, listing and deletion, as
// options and run-time commands.
#include "sim-main.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim-core.h"
#include "sim-io.h"
#include "sim-memopt.h"
#include "sim-module.h"
#include "sim-options.h"
#include "sim-utils.h"

namespace {

// Process-wide state of the module.
int fill_byte_flag = 0;
// Read only while fill_byte_flag is nonzero, so a value left over from an earlier fill has no
// effect once sim_memory_init clears the flag.
unsigned8 fill_byte_value;
// Descriptor opened by memory-mapfile and waiting for the next region; -1 when none waits.
// do_memopt_add closes it once the region is attached, drop_pending_mapfile when no region took
// it.
int mmap_next_fd = -1;

// Declared ahead of its definition because each entry of the table below names it.
SIM_RC memory_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int is_command);

// One handler serves every entry and tells them apart by the option number. delete-memory and
// info-memory are second spellings that share a number with the main entry, and the null entry at
// the end closes the table.
const OPTION memory_options[] = {
    {{"memory-delete", required_argument, nullptr, OPTION_MEMORY_DELETE}, '\0', "ADDRESS|all",
     "Delete memory at ADDRESS (all addresses)", memory_option_handler, nullptr},
    {{"delete-memory", required_argument, nullptr, OPTION_MEMORY_DELETE}, '\0', "ADDRESS", nullptr,
     memory_option_handler, nullptr},
    {{"memory-region", required_argument, nullptr, OPTION_MEMORY_REGION}, '\0',
     "ADDRESS,SIZE[,MODULO]", "Add a memory region", memory_option_handler, nullptr},
    {{"memory-alias", required_argument, nullptr, OPTION_MEMORY_ALIAS}, '\0',
     "ADDRESS,SIZE{,ADDRESS}", "Add memory shadow", memory_option_handler, nullptr},
    {{"memory-size", required_argument, nullptr, OPTION_MEMORY_SIZE}, '\0', "SIZE",
     "Add memory at address zero", memory_option_handler, nullptr},
    {{"memory-fill", required_argument, nullptr, OPTION_MEMORY_FILL}, '\0', "VALUE",
     "Fill subsequently added memory regions", memory_option_handler, nullptr},
    {{"memory-clear", no_argument, nullptr, OPTION_MEMORY_CLEAR}, '\0', nullptr,
     "Clear subsequently added memory regions", memory_option_handler, nullptr},
    {{"memory-mapfile", required_argument, nullptr, OPTION_MEMORY_MAPFILE}, '\0', "FILE",
     "Memory-map next memory region from file", memory_option_handler, nullptr},
    {{"memory-info", no_argument, nullptr, OPTION_MEMORY_INFO}, '\0', nullptr,
     "List configurable memory regions", memory_option_handler, nullptr},
    {{"info-memory", no_argument, nullptr, OPTION_MEMORY_INFO}, '\0', nullptr, nullptr,
     memory_option_handler, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

// Bytes of storage a region of this size and modulo needs when it starts at
// `addr` (host alignment follows the address modulo 8). Computed wide, so a
// large size cannot wrap into a small allocation.
size_t storage_bytes(unsigned_word addr, unsigned_word nr_bytes, unsigned modulo) {
  // With a modulo only that many bytes exist, repeated through the region. Address 0x1003 with
  // size 0x10 and no modulo needs 3 + 16 = 19 bytes; with modulo 8 it needs 3 + 8 = 11.
  return size_t(addr % 8) + (modulo ? size_t(modulo) : size_t(nr_bytes));
}

// Attaches one range to the core and appends its record to the list at entry. A null buffer means
// a new region, whose storage is allocated or mapped here; a non-null one means an alias that
// borrows its region's storage. The caller has already passed the range through range_ok. Returns
// null, with nothing attached or recorded, when the pending file cannot back the region.
sim_memopt *do_memopt_add(SIM_DESC sd, int level, int space, unsigned_word addr,
                          unsigned_word nr_bytes, unsigned modulo, sim_memopt **entry,
                          void *buffer) {
  void *fill_buffer;
  size_t fill_length = modulo ? modulo : nr_bytes;
  unsigned long munmap_length = 0;
  void *free_buffer = nullptr;

  // An alias skips the allocation branch, so it never uses up a pending map file.
  if (buffer) {
    // An alias: the region's storage from its allocation start.
    sim_core_attach(sd, nullptr, level, access_read_write_exec, space, addr, nr_bytes, modulo,
                    nullptr, buffer);
    fill_buffer = buffer;
  } else {
    // The region's first byte sits this far into the allocation, so an address divisible by 8 also
    // lands on a host address divisible by 8. For address 0x1003 the offset is 3, and 0x1008 is
    // found 8 bytes into the block.
    size_t offset = addr % 8;
    size_t bytes = storage_bytes(addr, nr_bytes, modulo);
    if (mmap_next_fd >= 0) {
      struct stat s;
      // Touching a mapped page that lies wholly past the end of the file would raise SIGBUS in the
      // simulator, so a short file is refused up front. The sign is tested before the cast, which
      // would turn a negative size into a huge one.
      if (fstat(mmap_next_fd, &s) != 0 || s.st_size < 0 || size_t(s.st_size) < bytes) {
        sim_io_error(sd, "Error, cannot confirm that mmap file is large enough (>= %ld bytes)\n",
                     (long)bytes);
        // Reached only if the callback's error entry comes back instead of ending the process.
        return nullptr;
      }
      // A shared mapping, so what the simulated program stores in the region reaches the file. The
      // file's first byte matches the allocation start, not the region start: a region at 0x1004
      // begins at file offset 4.
      void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, mmap_next_fd, 0);
      if (map == MAP_FAILED) {
        sim_io_error(sd, "Error, cannot mmap file (%s).\n", strerror(errno));
        return nullptr;
      }
      free_buffer = map;
      // A nonzero length also marks the storage as a mapping, which decides below whether the
      // descriptor is closed and in release_region whether munmap or zfree is used.
      munmap_length = bytes;
    } else {
      // Zeroed storage, which lets the fill step below skip a fill value of zero for new heap
      // blocks.
      free_buffer = zalloc(bytes);
    }
    sim_core_attach(sd, nullptr, level, access_read_write_exec, space, addr, nr_bytes, modulo,
                    nullptr, static_cast<char *>(free_buffer) + offset);
    fill_buffer = static_cast<char *>(free_buffer) + offset;
  }

  // Zero has to be written only where the storage may hold something else: a mapped file or
  // storage shared with a region. On a mapped file the fill overwrites the file's own contents.
  if (fill_byte_flag && (buffer || munmap_length || fill_byte_value != 0))
    memset(fill_buffer, fill_byte_value, fill_length);

  // Appending keeps the list in the order the regions were added, which is the order
  // print_memory_info shows.
  while (*entry)
    entry = &(*entry)->next;
  auto *rec = ZALLOC<sim_memopt>();
  rec->level = level;
  rec->space = space;
  rec->addr = addr;
  rec->nr_bytes = nr_bytes;
  rec->modulo = modulo;
  // The start of the allocation is kept, not the offset address given to the core, because munmap
  // and zfree need the pointer they were handed out with.
  rec->buffer = buffer ? buffer : free_buffer;
  rec->munmap_length = munmap_length;
  *entry = rec;

  // A mapping stays valid after its descriptor is closed. Resetting to -1 makes the file serve one
  // region only and lets another memory-mapfile be accepted.
  if (munmap_length) {
    close(mmap_next_fd);
    mmap_next_fd = -1;
  }
  return rec;
}

// Ends a region together with its aliases. The caller must have unlinked it from the list first,
// since the record itself is freed here.
void release_region(SIM_DESC sd, sim_memopt *region) {
  if (region->munmap_length)
    munmap(region->buffer, region->munmap_length);
  else
    zfree(region->buffer);
  sim_core_detach(sd, nullptr, region->level, region->space, region->addr);
  // Aliases share the region's storage, so each one is only detached and its record freed; freeing
  // its buffer too would release the same block twice.
  for (sim_memopt *alias = region->alias; alias;) {
    sim_memopt *next = alias->next;
    sim_core_detach(sd, nullptr, alias->level, alias->space, alias->addr);
    zfree(alias);
    alias = next;
  }
  zfree(region);
}

// Takes the head off the list before releasing it, so the list never points at a freed record.
void release_all_regions(SIM_DESC sd) {
  while (sd->base.memopt) {
    sim_memopt *region = sd->base.memopt;
    sd->base.memopt = region->next;
    release_region(sd, region);
  }
}

// A file named for the next region that has not been used yet.
void drop_pending_mapfile() {
  // Leaves the module with no pending file whether or not there was one, so calling it twice does
  // no harm.
  if (mmap_next_fd != -1)
    close(mmap_next_fd);
  mmap_next_fd = -1;
}

// Level, space and address must all match the region's own. Only the main list is searched, so an
// alias address is reported as not found; aliases go when their region goes.
SIM_RC do_memopt_delete(SIM_DESC sd, int level, int space, unsigned_word addr) {
  sim_memopt **link = &sd->base.memopt;
  // Walking the links rather than the records lets the first region be unlinked in the same way as
  // a later one.
  while (*link && !((*link)->level == level && (*link)->space == space && (*link)->addr == addr))
    link = &(*link)->next;
  if (!*link) {
    sim_io_eprintf(sd, "Memory at 0x%lx not found, not deleted\n", (unsigned long)addr);
    return SIM_RC_FAIL;
  }
  sim_memopt *region = *link;
  *link = region->next;
  release_region(sd, region);
  return SIM_RC_OK;
}

// [SPACE:]ADDR[@LEVEL]; level and space keep their defaults when absent.
// Numbers are read wide so that a range check can see what was written.
char *parse_addr(char *chp, int *level, int *space, unsigned long *addr) {
  // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. In "1:0x2000@3" the first
  // number is read as an address, moved to space at the colon, and replaced by 0x2000; level
  // becomes 3. The result points at the first character not used, where callers look for a comma.
  char *end;
  *addr = strtoul(chp, &end, 0);
  if (*end == ':') {
    *space = static_cast<int>(*addr);
    *addr = strtoul(end + 1, &end, 0);
  }
  if (*end == '@')
    *level = static_cast<int>(strtoul(end + 1, &end, 0));
  return end;
}

// SIZE[%MODULO].
char *parse_size(char *chp, unsigned long *nr_bytes, unsigned *modulo) {
  // "0x10000%0x1000" gives size 0x10000 and modulo 0x1000. Without a percent sign modulo keeps the
  // caller's value.
  char *end;
  *nr_bytes = strtoul(chp, &end, 0);
  if (*end == '%')
    *modulo = static_cast<unsigned>(strtoul(end + 1, &end, 0));
  return end;
}

char *parse_ulong_value(char *chp, unsigned long *value) {
  char *end;
  *value = strtoul(chp, &end, 0);
  return end;
}

// A range must have bytes and end at or before the last address; anything
// else would attach a wrapping range over too little storage.
bool range_ok(SIM_DESC sd, const char *what, unsigned long addr, unsigned long nr_bytes) {
  // Called for regions and aliases alike before do_memopt_add, and prints the reason for a refusal
  // itself.
  if (nr_bytes == 0) {
    sim_io_eprintf(sd, "Memory %s at 0x%lx has size zero, not added\n", what, addr);
    return false;
  }
  // The address is tested first because the subtraction would wrap for one above 0xffffffff. At
  // 0xfffff000 exactly 0x1000 bytes remain, so size 0x1000 passes and 0x1001 is refused.
  if (addr > 0xffffffffUL || nr_bytes > 0x100000000UL - addr) {
    sim_io_eprintf(sd, "Memory %s 0x%lx,0x%lx passes the end of the address space, not added\n",
                   what, addr, nr_bytes);
    return false;
  }
  return true;
}

// Serves both memory-region and memory-alias. They differ in what a comma after the size means: a
// modulo for the first, the next alias address for the second.
SIM_RC add_region(SIM_DESC sd, char *arg, bool with_aliases) {
  int level = 0, space = 0;
  unsigned long addr, nr_bytes;
  unsigned modulo = 0;
  char *chp = parse_addr(arg, &level, &space, &addr);
  if (*chp != ',') {
    sim_io_eprintf(sd, "Missing size for memory-region\n");
    return SIM_RC_FAIL;
  }
  chp = parse_size(chp + 1, &nr_bytes, &modulo);
  // A modulo given after the comma replaces one given with a percent sign.
  if (!with_aliases && *chp == ',') {
    unsigned long m;
    chp = parse_ulong_value(chp + 1, &m);
    modulo = static_cast<unsigned>(m);
  }
  if (!range_ok(sd, "region", addr, nr_bytes))
    return SIM_RC_FAIL;

  // Every alias is checked before anything is added.
  if (with_aliases) {
    // Walks a copy of the position, so the loop that adds the aliases can start again from the
    // same comma. Each alias takes the region's level and space unless it names its own.
    for (char *p = chp; *p == ',';) {
      int alias_level = level, alias_space = space;
      unsigned long alias_addr;
      p = parse_addr(p + 1, &alias_level, &alias_space, &alias_addr);
      if (!range_ok(sd, "alias", alias_addr, nr_bytes))
        return SIM_RC_FAIL;
    }
  }

  sim_memopt *region = do_memopt_add(sd, level, space, static_cast<unsigned_word>(addr),
                                     static_cast<unsigned_word>(nr_bytes), modulo,
                                     &sd->base.memopt, nullptr);
  if (!region)
    return SIM_RC_FAIL;
  while (with_aliases && *chp == ',') {
    int alias_level = level, alias_space = space;
    unsigned long alias_addr;
    chp = parse_addr(chp + 1, &alias_level, &alias_space, &alias_addr);
    // The alias gets the region's size, modulo and buffer, and its record goes on the region's own
    // chain, where release_region finds it.
    do_memopt_add(sd, alias_level, alias_space, static_cast<unsigned_word>(alias_addr),
                  region->nr_bytes, region->modulo, &region->alias, region->buffer);
  }
  return SIM_RC_OK;
}

// [SPACE:]ADDR[@LEVEL], the form the options take.
void print_place(SIM_DESC sd, const sim_memopt *m) {
  // Zero space and level are left out because parse_addr's callers start from zero, so the printed
  // text reads back as the same place.
  if (m->space != 0)
    sim_io_printf(sd, "0x%lx:", (unsigned long)m->space);
  sim_io_printf(sd, "0x%08lx", (unsigned long)m->addr);
  if (m->level != 0)
    sim_io_printf(sd, "@0x%lx", (unsigned long)m->level);
}

void print_memory_info(SIM_DESC sd) {
  sim_io_printf(sd, "Memory maps:\n");
  // Prints lines in the form the options take, such as " memory alias 0x00001000,0x100,0x00005000"
  // for a region with one alias.
  for (sim_memopt *entry = sd->base.memopt; entry; entry = entry->next) {
    sim_io_printf(sd, " memory");
    sim_io_printf(sd, entry->alias ? " alias " : " region ");
    print_place(sd, entry);
    sim_io_printf(sd, ",0x%lx", (unsigned long)entry->nr_bytes);
    if (entry->modulo != 0)
      sim_io_printf(sd, "%%0x%lx", (unsigned long)entry->modulo);
    for (sim_memopt *alias = entry->alias; alias; alias = alias->next) {
      sim_io_printf(sd, ",");
      print_place(sd, alias);
    }
    sim_io_printf(sd, "\n");
  }
}

SIM_RC memory_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int) {
  switch (opt) {
    case OPTION_MEMORY_REGION:
      return add_region(sd, arg, false);

    case OPTION_MEMORY_ALIAS:
      return add_region(sd, arg, true);

    case OPTION_MEMORY_SIZE: {
      unsigned long nr_bytes;
      unsigned modulo = 0;
      parse_size(arg, &nr_bytes, &modulo);
      // memory-size has no address of its own; the region starts at zero in space 0 and level 0.
      if (!range_ok(sd, "region", 0, nr_bytes))
        return SIM_RC_FAIL;
      return do_memopt_add(sd, 0, 0, 0, static_cast<unsigned_word>(nr_bytes), modulo,
                           &sd->base.memopt, nullptr)
                 ? SIM_RC_OK
                 : SIM_RC_FAIL;
    }

    case OPTION_MEMORY_CLEAR:
      // Same effect as a fill value of 0. New heap storage is zero anyway, so this matters for a
      // region backed by a file.
      fill_byte_value = 0;
      fill_byte_flag = 1;
      return SIM_RC_OK;

    case OPTION_MEMORY_FILL: {
      unsigned long value;
      parse_ulong_value(arg, &value);
      // strtoul turns a negative number into a very large one, so "-1" is refused here as well.
      if (value > 255) {
        sim_io_eprintf(sd, "Missing fill value between 0 and 255\n");
        return SIM_RC_FAIL;
      }
      fill_byte_value = static_cast<unsigned8>(value);
      fill_byte_flag = 1;
      return SIM_RC_OK;
    }

    case OPTION_MEMORY_MAPFILE: {
      // Only one file can wait at a time; a second is refused until a region has used the first.
      if (mmap_next_fd != -1) {
        sim_io_eprintf(sd, "Duplicate memory-mapfile option\n");
        return SIM_RC_FAIL;
      }
      // Opened for reading and writing because the later shared mapping asks for both.
      int fd = open(arg, O_RDWR);
      if (fd < 0) {
        sim_io_eprintf(sd, "Cannot open file `%s': %s\n", arg, strerror(errno));
        return SIM_RC_FAIL;
      }
      mmap_next_fd = fd;
      return SIM_RC_OK;
    }

    case OPTION_MEMORY_INFO:
      print_memory_info(sd);
      return SIM_RC_OK;

    case OPTION_MEMORY_DELETE:
      // Tested before parsing, because strtoul would read "all" as address 0.
      if (strcasecmp(arg, "all") == 0) {
        release_all_regions(sd);
        return SIM_RC_OK;
      } else {
        int level = 0, space = 0;
        unsigned long addr;
        parse_addr(arg, &level, &space, &addr);
        return do_memopt_delete(sd, level, space, static_cast<unsigned_word>(addr));
      }

    default:
      sim_io_eprintf(sd, "Unknown memory option %d\n", opt);
      return SIM_RC_FAIL;
  }
}

// Runs from the module init list. A fill chosen before this point does not carry over to regions
// added later by command, unless memory-fill or memory-clear is given again.
SIM_RC sim_memory_init(SIM_DESC) {
  // A file still pending now has no region left to back.
  drop_pending_mapfile();
  fill_byte_flag = 0;
  return SIM_RC_OK;
}

void sim_memory_uninstall(SIM_DESC sd) {
  release_all_regions(sd);
  // A file still waiting for its region belongs to this simulator too; left
  // pending it would back the next simulator's first region.
  drop_pending_mapfile();
}

}  // namespace

// Uninstall functions run in reverse order of registration, so the regions are released before any
// uninstall function that sim_core_install registered runs, while the core can still detach them.
SIM_RC sim_memopt_install(SIM_DESC sd) {
  if (sd->base.magic != SIM_MAGIC_NUMBER)
    sim_assert_fail(sd, __FILE__, 527, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  sim_add_option_table(sd, nullptr, memory_options);
  sim_module_add_uninstall_fn(sd, sim_memory_uninstall);
  sim_module_add_init_fn(sd, sim_memory_init);
  return SIM_RC_OK;
}
