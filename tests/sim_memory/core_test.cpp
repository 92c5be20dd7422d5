// The memory core: attaching ranges, the lookup order, sized accesses in
// both byte orders, fault reports, counting and trace lines.
#include <csignal>
#include <cstring>

#include "sim_fixture.h"

namespace sim_memory_test {
namespace {

// Attaches ranges of simulated memory to an open descriptor and checks what lookups, sized
// accesses and buffer copies make of them. Bytes are mostly placed with poke and read back with
// peek, which copy without regard to byte order, so the sized accessors can be checked against a
// known layout. Those accessors take a processor, while attach and detach work on the descriptor
// and show up in the processor's lists as well. The target byte order, the trace flags and the
// message text are shared state that tests set before the access they check.
class CoreTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    open();
  }

  // A null buffer leaves the core to allocate the storage, and modulo 0 means the range does not
  // repeat. The default mask enters the range in the read, write and exec maps, but not in io_map.
  void attach(address_word addr, address_word size, int level = 0, unsigned modulo = 0,
              void *buffer = nullptr, unsigned mapmask = access_read_write_exec) {
    sim_core_attach(sd, nullptr, level, mapmask, 0, addr, size, modulo, nullptr, buffer);
  }

  // The attach's fatal message, or "" when it attached.
  std::string try_attach(address_word addr, address_word size, int level = 0, unsigned modulo = 0,
                         void *buffer = nullptr) {
    // Cleared first so that the returned text can only come from this attach.
    err().clear();
    try {
      attach(addr, size, level, modulo, buffer);
    } catch (fatal_error &) {
      return err();
    }
    return "";
  }

  // Head of one map's list, or null when nothing is attached there; the rest is reached through
  // next.
  sim_core_mapping *first(unsigned map) { return sd->base.core.common.map[map].first; }

  void poke(address_word addr, std::vector<unsigned char> bytes) {
    // A failed ASSERT leaves only poke, not the test that called it, so later checks still run on
    // whatever was stored.
    ASSERT_EQ(sim_core_write_buffer(sd, nullptr, read_map, bytes.data(), addr, bytes.size()),
              bytes.size());
  }
  // A short copy is reported as a failure, yet n bytes still come back; those not reached stay
  // zero.
  std::vector<unsigned char> peek(address_word addr, unsigned n) {
    std::vector<unsigned char> bytes(n);
    EXPECT_EQ(sim_core_read_buffer(sd, nullptr, read_map, bytes.data(), addr, n), n);
    return bytes;
  }
};

TEST_F(CoreTest, AttachRefusesSameLevelOverlapOnly) {
  // Ranges are compared by their last byte. 0x1001 plus 0x1000 bytes ends at 0x2000 and collides
  // by one byte, while 0x1000 with the same size ends at 0x1fff and fits. On levels 1 and 2 even a
  // full overlap is accepted.
  struct Case {
    address_word addr, size;
    int level;
    const char *message;  // "" when the attach succeeds
  } cases[] = {
      {0x1001, 0x1000, 0,
       "memory map 0:0x1001..0x2000 (4096 bytes) overlaps 0:0x2000..0x2fff (4096 bytes)"},
      {0x2fff, 0x1000, 0,
       "memory map 0:0x2fff..0x3ffe (4096 bytes) overlaps 0:0x2000..0x2fff (4096 bytes)"},
      {0x2000, 1, 0, "memory map 0:0x2000..0x2000 (1 bytes) overlaps 0:0x2000..0x2fff (4096 bytes)"},
      {0x2800, 0x10, 0, "memory map 0:0x2800..0x280f (16 bytes) overlaps 0:0x2000..0x2fff (4096 bytes)"},
      {0x1000, 0x1000, 0, ""},
      {0x3000, 0x1000, 0, ""},
      {0x2000, 0x1000, 1, ""},
      {0x0, 0x10000, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.addr);
    // A new descriptor for each case, because the range at 0x2000 would otherwise collide with
    // itself the second time round.
    sim_close(sd, 0);
    open();
    attach(0x2000, 0x1000);
    EXPECT_EQ(try_attach(c.addr, c.size, c.level), c.message);
  }
}

TEST_F(CoreTest, AdjacentRangesAttachInEitherOrderAndListIsSorted) {
  attach(0x3000, 0x1000);
  attach(0x1000, 0x1000, 1);
  attach(0x2000, 0x1000);
  attach(0x1000, 0x1000);
  std::vector<std::pair<int, address_word>> order;
  // The list runs by level first, then by base: the level-1 range at 0x1000 was attached second
  // but comes out last, after the level-0 range at 0x3000.
  for (sim_core_mapping *m = first(read_map); m; m = m->next)
    order.emplace_back(m->level, m->base);
  std::vector<std::pair<int, address_word>> expected = {
      {0, 0x1000}, {0, 0x2000}, {0, 0x3000}, {1, 0x1000}};
  EXPECT_EQ(order, expected);
}

TEST_F(CoreTest, AttachRefusesBadModuloSizeZeroAndWrappingRanges) {
  // The smallest modulo accepted here is 8; 4 and 2 get the same message as 0x18, which is printed
  // in hex without a prefix. For the end of the address space, 0xfffff000 plus 0x1000 bytes ends
  // exactly at 0xffffffff and attaches, while 0xffffe000 plus 0x2001 goes one byte too far.
  struct Case {
    address_word addr, size;
    unsigned modulo;
    const char *message;
  } cases[] = {
      {0x10000, 0x1000, 8, ""},
      {0x20000, 0x1000, 0x200000, ""},
      {0x30000, 0x1000, 0x80000000u, ""},
      {0x40000, 0x1000, 4, "sim_core_attach - internal error - modulo 4 not power of two"},
      {0x40000, 0x1000, 2, "sim_core_attach - internal error - modulo 2 not power of two"},
      {0x40000, 0x1000, 0x18, "sim_core_attach - internal error - modulo 18 not power of two"},
      {0x50000, 0, 0, "called on sim_core_map_attach with size zero"},
      {0xfffff000u, 0x1000, 0, ""},
      {0xffffe000u, 0x2001, 0,
       "sim_core_attach - range 0xffffe000 of 0x2001 bytes passes the end of the address space"},
  };
  // Caller storage: the checks come first, and a 2 GB modulo needs none.
  static unsigned char storage[0x1000];
  // The cases share one descriptor and successful attaches stay in place, so a new accepted case
  // needs an address range of its own.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.addr);
    EXPECT_EQ(try_attach(c.addr, c.size, 0, c.modulo, storage), c.message);
  }
}

TEST_F(CoreTest, LowerLevelShadowsHigherLevelAlsoAfterAHitOnTheOuterRange) {
  // A wide level-1 range with a level-0 window inside it; a lookup that hit
  // the wide range must not answer later for the window.
  std::vector<unsigned char> outer(0x10000, 0xaa), inner(0x1000, 0xbb);
  // The fill byte tells which range answered: 0xaa for the wide one, 0xbb for the window.
  attach(0, 0x10000, 1, 0, outer.data());
  attach(0x4000, 0x1000, 0, 0, inner.data());
  sim_cpu *c = cpu();
  // The reads switch between the ranges on purpose, so each follows a hit on the other one. 0x3fff
  // and 0x5000 are the bytes just outside the window, 0x4000 and 0x4fff its first and last.
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x3ffc), 0xaa);
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x4000), 0xbb);
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x3fff), 0xaa);
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x4fff), 0xbb);
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x5000), 0xaa);
  // Makes the window the latest hit before it is detached, so a remembered lookup would show up in
  // the read that follows.
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x4800), 0xbb);
  // Detaching the window uncovers the outer range at once.
  sim_core_detach(sd, nullptr, 0, 0, 0x4000);
  EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x4800), 0xaa);
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0x4000), 0xaaaaaaaau);
}

TEST_F(CoreTest, ModuloRepeatsStorage) {
  // 0x20000000 bytes over a modulo of 0x200000 give 256 repetitions of the same 2 MB. The offset
  // into storage is the distance from the base modulo 0x200000.
  attach(0xa0000000u, 0x20000000, 0, 0x200000);
  sim_cpu *c = cpu();
  sim_core_write_aligned_4(c, 0, write_map, 0xa0000010u, 0x12345678);
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0xa0200010u), 0x12345678u);
  // The last repetition: offset 0x1fe00010 modulo 0x200000 is 0x10, the word written through the
  // first one.
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0xbfe00010u), 0x12345678u);
  // Hits within one repetition, then back in another.
  sim_core_write_aligned_4(c, 0, write_map, 0xbfe00020u, 0xcafef00d);
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0xbfe00020u), 0xcafef00du);
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0xa0000020u), 0xcafef00du);
  // The last word of the first repetition, which nothing wrote; storage allocated by the core
  // starts out as zeros.
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0xa01ffffcu), 0u);
  EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0xa0200020u), 0xcafef00du);
}

TEST_F(CoreTest, OneStorageSharedByAllMapsAndFreedOnce) {
  // An odd base on purpose, so that the offset of the storage within its allocation can be seen
  // below.
  attach(0x1003, 0x100);
  sim_core_mapping *r = first(read_map), *w = first(write_map), *x = first(exec_map);
  // Stops the test here if a list is empty, since the checks below dereference all three records.
  ASSERT_TRUE(r && w && x);
  EXPECT_TRUE(r != w && w != x);
  EXPECT_EQ(r->buffer, w->buffer);
  EXPECT_EQ(w->buffer, x->buffer);
  // The owner is the first map's record; storage follows the address modulo 8.
  ASSERT_NE(r->free_buffer, nullptr);
  // Only one record may hold the pointer to free; with a second one, the same storage would be
  // released twice.
  EXPECT_EQ(w->free_buffer, nullptr);
  EXPECT_EQ(x->free_buffer, nullptr);
  // 0x1003 modulo 8 is 3, so the storage starts three bytes into the allocation. Simulated 0x1008
  // is then 8 bytes into it, and an aligned simulated address keeps its alignment on the host.
  EXPECT_EQ(static_cast<char *>(r->buffer) - static_cast<char *>(r->free_buffer), 3);
  EXPECT_EQ(first(io_map), nullptr);

  // The processor sees the same lists.
  for (unsigned m = 0; m < nr_maps; m++)
    EXPECT_EQ(cpu()->base.core.common.map[m].first, first(m));

  // One detach has to clear the range from every map of both the descriptor and the processor, or
  // one of them would keep a pointer to a removed record.
  sim_core_detach(sd, nullptr, 0, 0, 0x1003);
  for (unsigned m = 0; m < nr_maps; m++) {
    EXPECT_EQ(first(m), nullptr);
    EXPECT_EQ(cpu()->base.core.common.map[m].first, nullptr);
  }
  unsigned char b;
  // The count of bytes copied is 0, and the copy reports the unmapped address that way instead of
  // stopping a run.
  EXPECT_EQ(sim_core_read_buffer(sd, cpu(), read_map, &b, 0x1003, 1), 0u);
}

TEST_F(CoreTest, SizedAccessesFollowTheTargetByteOrder) {
  attach(0x1000, 0x100);
  const std::vector<unsigned char> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                            0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
  sim_cpu *c = cpu();
  // v16.a[0] is the more significant half in both orders. In little endian it is therefore built
  // from the last eight bytes, 0x99 to 0x00, read backwards.
  struct Case {
    int order;
    uint16_t v2;
    uint32_t v4;
    uint64_t v8;
    unsigned_16 v16;
  } cases[] = {
      {BIG_ENDIAN, 0x1122, 0x11223344, 0x1122334455667788ull,
       {{0x1122334455667788ull, 0x99aabbccddeeff00ull}}},
      {LITTLE_ENDIAN, 0x2211, 0x44332211, 0x8877665544332211ull,
       {{0x00ffeeddccbbaa99ull, 0x8877665544332211ull}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.order);
    // Changed on an open descriptor: the accessors follow the current value, so the same stored
    // bytes read as 0x1122 and then as 0x2211.
    current_target_byte_order = k.order;
    poke(0x1000, bytes);
    EXPECT_EQ(sim_core_read_aligned_1(c, 0, read_map, 0x1000), 0x11);
    EXPECT_EQ(sim_core_read_aligned_2(c, 0, read_map, 0x1000), k.v2);
    EXPECT_EQ(sim_core_read_aligned_4(c, 0, read_map, 0x1000), k.v4);
    EXPECT_EQ(sim_core_read_aligned_8(c, 0, read_map, 0x1000), k.v8);
    unsigned_16 v = sim_core_read_aligned_16(c, 0, read_map, 0x1000);
    EXPECT_EQ(v.a[0], k.v16.a[0]);
    EXPECT_EQ(v.a[1], k.v16.a[1]);

    // Writes lay the value out the same way.
    sim_core_write_aligned_2(c, 0, write_map, 0x1020, k.v2);
    // Writing the value that was read must give back the original bytes: in little endian 0x2211
    // is stored as 0x11, 0x22.
    EXPECT_EQ(peek(0x1020, 2), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 2));
    sim_core_write_aligned_4(c, 0, write_map, 0x1030, k.v4);
    EXPECT_EQ(peek(0x1030, 4), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4));
    sim_core_write_aligned_8(c, 0, write_map, 0x1040, k.v8);
    EXPECT_EQ(peek(0x1040, 8), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8));
    sim_core_write_aligned_16(c, 0, write_map, 0x1050, k.v16);
    EXPECT_EQ(peek(0x1050, 16), bytes);

    // The byte-wise members: unaligned at an odd address, odd sizes.
    EXPECT_EQ(sim_core_read_unaligned_4(c, 0, read_map, 0x1001),
              k.order == BIG_ENDIAN ? 0x22334455u : 0x55443322u);
    // Odd sizes come back in the next larger integer with zeros on top, in either order: three
    // bytes fill the low 24 bits of a 32-bit result.
    EXPECT_EQ(sim_core_read_misaligned_3(c, 0, read_map, 0x1000),
              k.order == BIG_ENDIAN ? 0x00112233u : 0x00332211u);
    EXPECT_EQ(sim_core_read_misaligned_7(c, 0, read_map, 0x1001),
              k.order == BIG_ENDIAN ? 0x0022334455667788ull : 0x0088776655443322ull);
    // Only the low three bytes of the value are stored; the top byte 0x11 is dropped in both
    // orders.
    sim_core_write_misaligned_3(c, 0, write_map, 0x1061, 0x11223344);
    std::vector<unsigned char> stored =
        k.order == BIG_ENDIAN ? std::vector<unsigned char>{0x22, 0x33, 0x44}
                              : std::vector<unsigned char>{0x44, 0x33, 0x22};
    EXPECT_EQ(peek(0x1061, 3), stored);
    sim_core_write_unaligned_8(c, 0, write_map, 0x1071, k.v8);
    EXPECT_EQ(peek(0x1071, 8), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8));
  }
}

TEST_F(CoreTest, ByteWiseAccessesCrossMappingBoundaries) {
  attach(0x1000, 0x1000);
  attach(0x2000, 0x1000);
  current_target_byte_order = BIG_ENDIAN;
  // Two bytes land at the end of the first range and two at the start of the second. Each range
  // has its own storage, so the mapping has to be looked up again at 0x2000.
  poke(0x1ffe, {0xde, 0xad, 0xbe, 0xef});
  sim_cpu *c = cpu();
  EXPECT_EQ(sim_core_read_unaligned_4(c, 0, read_map, 0x1ffe), 0xdeadbeefu);
  current_target_byte_order = LITTLE_ENDIAN;
  EXPECT_EQ(sim_core_read_unaligned_4(c, 0, read_map, 0x1ffe), 0xefbeaddeu);
  // In little endian 0x34 goes to 0x1fff in the first range and 0x12 to 0x2000 in the second.
  sim_core_write_unaligned_2(c, 0, write_map, 0x1fff, 0x1234);
  EXPECT_EQ(peek(0x1fff, 2), (std::vector<unsigned char>{0x34, 0x12}));
}

TEST_F(CoreTest, FaultsStopTheRun) {
  attach(0x1000, 0x1000);
  attach(0x2000, 0x2);
  attach(0x2002, 0x2);  // two halves of one word in separate mappings
  // An aligned access must lie within one mapping: the word at 0x2000 faults with SIGSEGV although
  // its four bytes are all mapped. Byte-wise accesses may cross mappings and end in SIGBUS at the
  // first unmapped byte, but the message gives the address where the access began, such as 0x2003
  // and not 0x2004.
  struct Case {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the processor
    // is passed in.
    void (*access)(sim_cpu *);
    int host_signal;
    const char *message;
  } cases[] = {
      {"read outside any range", [](sim_cpu *c) { sim_core_read_aligned_4(c, 0x400, read_map, 0x8000); },
       SIGSEGV, "core: 4 byte read to unmapped address 0x8000 at 0x400\n"},
      {"write outside any range",
       [](sim_cpu *c) { sim_core_write_aligned_1(c, 0x404, write_map, 0x8001, 1); }, SIGSEGV,
       "core: 1 byte write to unmapped address 0x8001 at 0x404\n"},
      {"word split over two ranges",
       [](sim_cpu *c) { sim_core_read_aligned_4(c, 0x408, read_map, 0x2000); }, SIGSEGV,
       "core: 4 byte read to unmapped address 0x2000 at 0x408\n"},
      {"io map is empty", [](sim_cpu *c) { sim_core_read_aligned_2(c, 0x40c, io_map, 0x1000); },
       SIGSEGV, "core: 2 byte read to unmapped address 0x1000 at 0x40c\n"},
      {"3-byte write running off the end",
       [](sim_cpu *c) { sim_core_write_misaligned_3(c, 0x410, write_map, 0x2002, 0xaabbcc); },
       SIGBUS, "core: 3 byte misaligned write to address 0x2002 at 0x410\n"},
      {"unaligned read running off the end",
       [](sim_cpu *c) { sim_core_read_unaligned_4(c, 0x414, read_map, 0x2003); }, SIGBUS,
       "core: 4 byte misaligned read to address 0x2003 at 0x414\n"},
  };
  // Needed for the final check: the 3-byte write of 0xaabbcc then stores 0xaa and 0xbb first, and
  // 0xcc is the byte that faults at 0x2004.
  current_target_byte_order = BIG_ENDIAN;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    err().clear();
    // The access has to happen inside run, which turns the fault into a stop reason and a host
    // signal.
    auto [reason, sig] = run([&](SIM_DESC s) { k.access(STATE_CPU(s, 0)); });
    EXPECT_EQ(reason, sim_stopped);
    EXPECT_EQ(sig, k.host_signal);
    EXPECT_EQ(err(), k.message);
  }
  // The 3-byte write stored its two mapped bytes before the fault.
  EXPECT_EQ(peek(0x2002, 2), (std::vector<unsigned char>{0xaa, 0xbb}));
}

TEST_F(CoreTest, AlignedAccessAtMisalignedAddressIsAnInternalError) {
  attach(0x1000, 0x100);
  // 0x1002 & 3 is 2, so the assertion fails and ends the process; the death test runs it in a
  // child, which keeps this one alive. The pattern also fixes the reported position 475, so it has
  // to follow when that assertion moves.
  EXPECT_DEATH(sim_core_read_aligned_4(cpu(), 0, read_map, 0x1002),
               ":475: assertion failed - \\(addr & \\(nr_bytes - 1\\)\\) == 0");
}

TEST_F(CoreTest, ProfileCountsEveryAccessOnceAndCopiesNothing) {
  attach(0x1000, 0x100);
  sim_cpu *c = cpu();
  // Counting is switched on for this processor by hand; the counters checked below belong to it
  // too.
  c->base.profile_data.profile_flags[PROFILE_CORE_IDX] = 1;
  sim_core_read_aligned_4(c, 0, read_map, 0x1000);
  sim_core_read_misaligned_3(c, 0, read_map, 0x1001);
  sim_core_read_unaligned_8(c, 0, read_map, 0x1003);
  sim_core_write_aligned_16(c, 0, write_map, 0x1010, unsigned_16{});
  unsigned char buf[8];
  sim_core_read_buffer(sd, c, read_map, buf, 0x1000, 8);
  // One count per call whatever its width: the unaligned 8-byte read at 0x1003 adds one, not
  // eight. The buffer copy adds nothing even though it is given the processor.
  EXPECT_EQ(c->base.profile_data.core_count[read_map], 3u);
  EXPECT_EQ(c->base.profile_data.core_count[write_map], 1u);
}

TEST_F(CoreTest, TraceLines) {
  attach(0x1000, 0x100);
  current_target_byte_order = BIG_ENDIAN;
  poke(0x1000, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  sim_cpu *c = cpu();
  c->base.trace_data.trace_flags[TRACE_CORE_IDX] = 1;
  // Values are padded to the integer that carries them: 3 bytes print as 8 digits, 5 bytes as 16.
  // With debug on, the prefix tells which path ran: the unaligned read reports 194 at the aligned
  // 0x1000 and 231 at 0x1001. These positions must follow changes in the core source.
  struct Case {
    bool debug;
    void (*access)(sim_cpu *);
    const char *line;
  } cases[] = {
      {false, [](sim_cpu *c) { sim_core_read_aligned_4(c, 0, read_map, 0x1000); },
       "read-4 read:0x00001000 -> 0x01020304\n"},
      {false, [](sim_cpu *c) { sim_core_read_aligned_1(c, 0, exec_map, 0x1001); },
       "read-1 exec:0x00001001 -> 0x02\n"},
      {false, [](sim_cpu *c) { sim_core_write_aligned_2(c, 0, write_map, 0x1020, 0xbeef); },
       "write-2 write:0x00001020 <- 0xbeef\n"},
      {false, [](sim_cpu *c) { sim_core_read_aligned_8(c, 0, read_map, 0x1000); },
       "read-8 read:0x00001000 -> 0x0102030405060708\n"},
      {false, [](sim_cpu *c) { sim_core_write_misaligned_3(c, 0, write_map, 0x1031, 0x11223344); },
       "write-3 write:0x00001031 <- 0x00223344\n"},
      {true, [](sim_cpu *c) { sim_core_read_unaligned_4(c, 0, read_map, 0x1000); },
       "sim-n-core:194: read-4 read:0x00001000 -> 0x01020304\n"},
      {true, [](sim_cpu *c) { sim_core_read_unaligned_4(c, 0, read_map, 0x1001); },
       "sim-n-core:231: read-4 read:0x00001001 -> 0x02030405\n"},
      {true, [](sim_cpu *c) { sim_core_read_misaligned_5(c, 0, read_map, 0x1001); },
       "sim-n-core:270: read-5 read:0x00001001 -> 0x0000000203040506\n"},
      {true, [](sim_cpu *c) { sim_core_write_aligned_4(c, 0, write_map, 0x1040, 7); },
       "sim-n-core:323: write-4 write:0x00001040 <- 0x00000007\n"},
      {true, [](sim_cpu *c) { sim_core_read_unaligned_16(c, 0, read_map, 0x1001); },
       "sim-n-core:231: read-16 read:0x00001001 -> 0x02030405060708000000000000000000\n"},
      {true,
       [](sim_cpu *c) {
         // The halves print high one first, and the low one keeps its leading zeros, so 0x99 fills
         // sixteen digits.
         sim_core_write_unaligned_16(c, 0, write_map, 0x1051, unsigned_16{{0x1122334455667788, 0x99}});
       },
       "sim-n-core:360: write-16 write:0x00001051 <- 0x11223344556677880000000000000099\n"},
  };
  for (const Case &k : cases) {
    // Set for every case, because the flag would otherwise keep its value from the one before.
    c->base.trace_data.trace_flags[TRACE_DEBUG_IDX] = k.debug;
    err().clear();
    k.access(c);
    EXPECT_EQ(err(), k.line);
  }
  // Buffer copies print nothing.
  err().clear();
  unsigned char buf[4];
  sim_core_read_buffer(sd, c, read_map, buf, 0x1000, 4);
  EXPECT_EQ(err(), "");
}

TEST_F(CoreTest, BufferCopyStopsAtTheFirstUnmappedByte) {
  attach(0x1000, 10);
  unsigned char buf[16];
  // A filler that the mapped bytes, which are zero, cannot be mistaken for: buf[10] still holding
  // it shows that the copy wrote nothing past its count.
  memset(buf, 0x5a, sizeof buf);
  EXPECT_EQ(sim_core_read_buffer(sd, cpu(), read_map, buf, 0x1000, 16), 10u);
  EXPECT_EQ(buf[9], 0);
  EXPECT_EQ(buf[10], 0x5a);
  // From 0x1004 the range has six bytes left, 0x1004 to 0x1009. Here the count is the only sign of
  // the short write.
  EXPECT_EQ(sim_core_write_buffer(sd, nullptr, write_map, buf, 0x1004, 16), 6u);
}

}  // namespace
}  // namespace sim_memory_test
