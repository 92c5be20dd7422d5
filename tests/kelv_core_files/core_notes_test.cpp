// Core files of every MIPS ABI and byte order: the vector that takes them,
// the core facts their notes give, and the register and process
// pseudo-sections; the other note formats the generic reader knows.
#include <gtest/gtest.h>

#include <cstring>

#include "common/core_builder.h"
#include "core_test_util.h"

namespace {

class CoreNotes : public KelvTest {};

using Sections = std::vector<std::pair<std::string, uint64_t>>;

struct AbiCase {
  Abi abi;
  bool big;
  const char *vector;
};

TEST_F(CoreNotes, LinuxCoresOfEveryAbiGiveTheirFactsAndRegisters) {
  const AbiCase cases[] = {
      {Abi::o32, false, "elf32-tradlittlemips"}, {Abi::o32, true, "elf32-tradbigmips"},
      {Abi::n32, false, "elf32-ntradlittlemips"}, {Abi::n32, true, "elf32-ntradbigmips"},
      {Abi::n64, false, "elf64-tradlittlemips"}, {Abi::n64, true, "elf64-tradbigmips"},
  };
  for (const AbiCase &c : cases) {
    SCOPED_TRACE(c.vector);
    CoreBuilder b = linux_core(c.abi, c.big, 11, 4242, "crash", "./crash -x ");
    std::vector<uint8_t> bytes = b.build();
    OpenCore core = open_core(bytes);
    ASSERT_TRUE(core.ok) << kelv_errmsg(kelv_get_error());
    kelv *abfd = core.abfd.get();
    EXPECT_STREQ(abfd->xvec->name, c.vector);
    EXPECT_EQ(abfd->format, kelv_core);
    EXPECT_EQ(abfd->xvec->_core_file_failing_signal(abfd), 11);
    EXPECT_STREQ(abfd->xvec->_core_file_failing_command(abfd), "./crash -x");
    EXPECT_STREQ(elf_tdata(abfd)->core_program, "crash");
    EXPECT_EQ(kelv_elf_core_file_pid(abfd), 4242);

    std::size_t reg_size = prstatus_reg_size(c.abi);
    const bool is64 = c.abi == Abi::n64;
    // The note segment comes first, then the sections made from its notes, then the load segments,
    // whose numbers go on from the note's 0. The status note yields its registers twice, with and
    // without the process id in the name. The auxiliary vector is four words here, so 16 bytes
    // with 4-byte words and 32 with 8-byte ones.
    Sections expect = {{"note0", b.note_size}, {".reg/4242", reg_size}, {".reg", reg_size},
                       {".auxv", is64 ? 32u : 16u},  {"load1", 0x1000},     {"load2", 0},
                       {"load3", 0x1000}};
    EXPECT_EQ(sections_of(abfd), expect);
    // The register block is the status note's, byte for byte.
    std::vector<uint8_t> desc = prstatus_desc(c.abi, c.big, 11, 4242, 0);
    std::size_t off = prstatus_reg_offset(c.abi);
    EXPECT_EQ(contents_of(abfd, ".reg"),
              std::vector<uint8_t>(desc.begin() + off, desc.begin() + off + reg_size));
    // The field holds an exponent: 2 to the power 3 gives 8 for 64-bit words, 2 to the power 2
    // gives 4 otherwise.
    EXPECT_EQ(kelv_get_section_by_name(abfd, ".auxv")->alignment_power, is64 ? 3u : 2u);
    EXPECT_EQ(contents_of(abfd, "load3"), std::vector<uint8_t>(0x1000, 0x5a));
    EXPECT_EQ(kelv_get_section_by_name(abfd, "load1")->vma, 0x400000u);
  }
}

TEST_F(CoreNotes, EachThreadHasItsRegistersAndTheFirstIsAlsoPlain) {
  std::vector<uint8_t> bytes = linux_core(Abi::o32, true, 6, 300, "t", "t", 2).build();
  OpenCore core = open_core(bytes);
  ASSERT_TRUE(core.ok);
  kelv *abfd = core.abfd.get();
  Sections regs;
  for (auto &s : sections_of(abfd))
    if (s.first.rfind(".reg", 0) == 0) regs.push_back(s);
  EXPECT_EQ(regs, (Sections{{".reg/300", 180}, {".reg", 180}, {".reg/301", 180}}));
  EXPECT_EQ(contents_of(abfd, ".reg"), contents_of(abfd, ".reg/300"));
  EXPECT_NE(contents_of(abfd, ".reg"), contents_of(abfd, ".reg/301"));
  // A later status note overwrites the id, whereas the plain .reg keeps the first thread's
  // registers, so the two speak of different threads here.
  EXPECT_EQ(kelv_elf_core_file_pid(abfd), 301);  // the last status note read
}

TEST_F(CoreNotes, CommandAndProgramFromTheInformationNote) {
  // At most one trailing space is dropped: "prog -x" followed by two spaces keeps one, and a lone
  // space gives an empty command. The rows with 16 and 80 characters fill the program and argument
  // fields to the end and leave no room for a terminator, so the reader has to stop at the field's
  // width.
  struct {
    Abi abi;
    std::string fname, args, program, command;
  } const cases[] = {
      {Abi::o32, "prog", "prog -x ", "prog", "prog -x"},
      {Abi::o32, "prog", "prog -x  ", "prog", "prog -x "},
      {Abi::o32, "prog", "", "prog", ""},
      {Abi::n64, "prog", " ", "prog", ""},
      {Abi::o32, std::string(16, 'p'), std::string(80, 'a'), std::string(16, 'p'), std::string(80, 'a')},
      {Abi::n64, std::string(16, 'p'), std::string(80, 'a'), std::string(16, 'p'), std::string(80, 'a')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("[" + c.args + "]");
    OpenCore core = open_core(linux_core(c.abi, false, 4, 9, c.fname, c.args).build());
    ASSERT_TRUE(core.ok);
    EXPECT_EQ(elf_tdata(core.abfd.get())->core_program, c.program);
    EXPECT_EQ(elf_tdata(core.abfd.get())->core_command, c.command);
  }
}

// A core of one note after the usual text page.
std::vector<uint8_t> core_with(std::vector<CoreNote> notes, bool is64 = false, uint16_t machine = 8) {
  CoreBuilder b;
  b.is64 = is64;
  b.machine = machine;
  b.notes = std::move(notes);
  b.segments.push_back({0x400000, std::vector<uint8_t>(0x100, 1), 0x100, 5});
  return b.build();
}

TEST_F(CoreNotes, StatusNotesOfOtherSizesAreSkipped) {
  // The o32 status record has 256 bytes and the size must match exactly: 255 and 257 miss it by
  // one either way. A skipped note does not spoil the core, which still opens, with no .reg and
  // signal 0.
  for (std::size_t size : {255u, 257u, 264u, 440u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> desc = prstatus_desc(Abi::o32, false, 11, 5, 0);
    desc.resize(size);
    OpenCore core = open_core(core_with({{"CORE", 1, desc}}));
    ASSERT_TRUE(core.ok);
    EXPECT_EQ(kelv_get_section_by_name(core.abfd.get(), ".reg"), nullptr);
    EXPECT_EQ(core.abfd->xvec->_core_file_failing_signal(core.abfd.get()), 0);
  }
}

TEST_F(CoreNotes, FloatingPointNotes) {
  std::vector<uint8_t> fp(264, 3);
  // The type number is not enough to accept a note; the owner name must fit as well. The same
  // number gives .reg-xfp under LINUX but nothing under CORE, nor under LINUXX, which merely
  // starts with the right name. The suffix is /0 because no status note has named a thread.
  struct {
    CoreNote note;
    const char *section;  // or none
  } const cases[] = {
      {{"CORE", 2, fp}, ".reg2/0"},
      {{"LINUX", 0x46e62b7f, fp}, ".reg-xfp/0"},
      {{"CORE", 0x46e62b7f, fp}, nullptr},
      {{"LINUXX", 0x46e62b7f, fp}, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note.name);
    OpenCore core = open_core(core_with({c.note}));
    ASSERT_TRUE(core.ok);
    Sections s = sections_of(core.abfd.get());
    if (c.section == nullptr) {
      EXPECT_EQ(s.size(), 2u);  // the note and load segments only
    } else {
      ASSERT_EQ(s.size(), 4u);
      EXPECT_EQ(s[1], (std::pair<std::string, uint64_t>{c.section, 264}));
      EXPECT_EQ(contents_of(core.abfd.get(), c.section), fp);
    }
  }
}

TEST_F(CoreNotes, GenericVectorReadsTheStatusRecordInTheFileByteOrder) {
  // A machine no listed vector claims goes to a generic vector, which reads
  // the 256-byte status record itself.
  for (bool big : {false, true}) {
    CoreBuilder b;
    b.big = big;
    b.machine = 3;
    // The record is written in the byte order under test, so a reader that assumed one order would
    // get the signal and process id wrong in one of the two rounds.
    b.notes.push_back({"CORE", 1, prstatus_desc(Abi::o32, big, 7, 77, 0)});
    b.notes.push_back({"CORE", 3, psinfo_desc(Abi::o32, "x", "x y ")});
    OpenCore core = open_core(b.build());
    ASSERT_TRUE(core.ok);
    EXPECT_STREQ(core.abfd->xvec->name, big ? "elf32-big" : "elf32-little");
    EXPECT_EQ(core.abfd->xvec->_core_file_failing_signal(core.abfd.get()), 7);
    EXPECT_EQ(kelv_elf_core_file_pid(core.abfd.get()), 77);
    EXPECT_STREQ(core.abfd->xvec->_core_file_failing_command(core.abfd.get()), "x y");
    EXPECT_EQ(sections_of(core.abfd.get())[1], (std::pair<std::string, uint64_t>{".reg/77", 180}));
  }
}

// Builds a little-endian process record with the signal at byte 8, the process id at 80 and the
// command from 124. The command is cut at size, so a record of 160 bytes has room for 36
// characters.
std::vector<uint8_t> netbsd_procinfo(uint32_t signal, uint32_t pid, const std::string &command,
                                     std::size_t size) {
  std::vector<uint8_t> d(size, 0);
  put_uint(d, 8, signal, 4, false);
  put_uint(d, 80, pid, 4, false);
  for (std::size_t i = 0; i < command.size() && 124 + i < size; i++) d[124 + i] = command[i];
  return d;
}

TEST_F(CoreNotes, NetBSDNotes) {
  OpenCore core = open_core(core_with({
      {"NetBSD-CORE", 1, netbsd_procinfo(10, 55, std::string(40, 'c'), 160)},
      {"NetBSD-CORE@2", 33, std::vector<uint8_t>(40, 1)},
      {"NetBSD-CORE@2", 35, std::vector<uint8_t>(24, 2)},
      {"NetBSD-CORE@2", 32, std::vector<uint8_t>(8, 3)},  // SPARC and Alpha only
  }));
  ASSERT_TRUE(core.ok);
  kelv *abfd = core.abfd.get();
  EXPECT_EQ(abfd->xvec->_core_file_failing_signal(abfd), 10);
  EXPECT_EQ(kelv_elf_core_file_pid(abfd), 55);
  // 40 characters were given and 36 fit the record, yet 31 come back, so the limit is the reader's
  // own and not the end of the note.
  EXPECT_EQ(std::string(abfd->xvec->_core_file_failing_command(abfd)), std::string(31, 'c'));
  // The thread number after the @ goes above the low 16 bits, which hold the process id: 55 plus
  // 131072 gives 131127.
  int key = 55 + (2 << 16);
  Sections expect = {{"note0", 0}, {".reg/" + std::to_string(key), 40}, {".reg", 40},
                     {".reg2/" + std::to_string(key), 24}, {".reg2", 24}, {"load1", 0x100}};
  Sections got = sections_of(abfd);
  got[0].second = 0;
  EXPECT_EQ(got, expect);

  // A process-information note too short for its fields is skipped.
  OpenCore shorter = open_core(core_with({{"NetBSD-CORE", 1, netbsd_procinfo(10, 55, "", 100)}}));
  ASSERT_TRUE(shorter.ok);
  EXPECT_EQ(shorter.abfd->xvec->_core_file_failing_signal(shorter.abfd.get()), 0);
}

// Builds a 24-byte little-endian status record: process, thread and flags, then a 16-bit signal at
// byte 14. The cast keeps the bit pattern of a negative signal.
std::vector<uint8_t> qnx_status(uint32_t pid, uint32_t tid, uint32_t flags, int16_t sig) {
  std::vector<uint8_t> d(24, 0);
  put_uint(d, 0, pid, 4, false);
  put_uint(d, 4, tid, 4, false);
  put_uint(d, 8, flags, 4, false);
  put_uint(d, 14, static_cast<uint16_t>(sig), 2, false);
  return d;
}

TEST_F(CoreNotes, QnxThreadsAndTheirRegisters) {
  // A status note sets the thread for the registers note that follows it, so the order of the
  // notes matters: the first registers belong to thread 3, the second to thread 4. Thread 3, which
  // carries the signal, also gets the plain names, and the later status notes with signal 0
  // neither take those names over nor clear the 11. Thread 1 has no registers note and so no
  // .reg/1.
  OpenCore first = open_core(core_with({
      {"QNX", 7, std::vector<uint8_t>(16, 0)},
      {"QNX", 8, qnx_status(40, 3, 0, 11)},
      {"QNX", 9, std::vector<uint8_t>(32, 1)},
      {"QNX", 8, qnx_status(40, 4, 0, 0)},
      {"QNX", 9, std::vector<uint8_t>(32, 2)},
      {"QNX", 8, qnx_status(40, 1, 0, 0)},  // a short status note below is skipped
      {"QNX", 8, std::vector<uint8_t>(12, 0)},
  }));
  ASSERT_TRUE(first.ok);
  kelv *abfd = first.abfd.get();
  EXPECT_EQ(abfd->xvec->_core_file_failing_signal(abfd), 11);
  EXPECT_EQ(kelv_elf_core_file_pid(abfd), 40);
  Sections got = sections_of(abfd);
  got.front().second = 0;
  Sections expect = {{"note0", 0},
                     {".qnx_core_info/0", 16},  // read before any status note
                     {".qnx_core_info", 16},
                     {".qnx_core_status/3", 24},
                     {".qnx_core_status", 24},
                     {".reg/3", 32},
                     {".reg", 32},
                     {".qnx_core_status/4", 24},
                     {".reg/4", 32},
                     {".qnx_core_status/1", 24},
                     {"load1", 0x100}};
  EXPECT_EQ(got, expect);
  EXPECT_EQ(contents_of(abfd, ".reg"), std::vector<uint8_t>(32, 1));

  // The thread of the last status note stays with its own core file: a
  // registers note of another core without a status note is thread 0.
  OpenCore second = open_core(core_with({{"QNX", 9, std::vector<uint8_t>(32, 5)}}));
  ASSERT_TRUE(second.ok);
  EXPECT_NE(kelv_get_section_by_name(second.abfd.get(), ".reg/0"), nullptr);
}

TEST_F(CoreNotes, WrittenNotesHaveTheirSizesAndReadBack) {
  OpenCore templ32 = open_core(linux_core(Abi::o32, true, 1, 1, "t", "t").build());
  OpenCore templ64 = open_core(linux_core(Abi::n64, false, 1, 1, "t", "t").build());
  ASSERT_TRUE(templ32.ok && templ64.ok);
  struct {
    kelv *abfd;
    const char *name;
    // The added size is the 12-byte header, the padded name and the data without padding. CORE
    // with its terminator is 5 bytes and takes 8 in both classes; ABCDEFGH is 9 and takes 12 in a
    // 32-bit core but 16 in a 64-bit one. A null name takes no bytes.
    kelv_size_type data, added;
  } const cases[] = {
      {templ32.abfd.get(), "CORE", 10, 12 + 8 + 10},  {templ64.abfd.get(), "CORE", 10, 12 + 8 + 10},
      {templ32.abfd.get(), "LINUX", 4, 12 + 8 + 4},   {templ32.abfd.get(), "ABCDEFGH", 3, 12 + 12 + 3},
      {templ64.abfd.get(), "ABCDEFGH", 3, 12 + 16 + 3}, {templ32.abfd.get(), nullptr, 4, 12 + 4},
  };
  for (const auto &c : cases) {
    // Five bytes of filler stand in the buffer beforehand, to show that the writer appends. The
    // buffer comes from malloc because the writer has to enlarge it, and the returned pointer
    // replaces the old one.
    kelv_size_type size = 5;
    char *buf = static_cast<char *>(std::malloc(size));
    std::memset(buf, 0xee, size);
    std::vector<uint8_t> data(c.data, 0x11);
    buf = elfcore_write_note(c.abfd, buf, &size, c.name, 9, data.data(), data.size());
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 5 + c.added);
    EXPECT_EQ(static_cast<unsigned char>(buf[4]), 0xee);  // the old bytes stay
    std::vector<uint8_t> rec(buf + 5, buf + size);
    bool big = c.abfd->xvec->header_byteorder == KELV_ENDIAN_BIG;
    // The stored name length counts the terminator but not the padding: 5 for CORE, although its
    // name takes 8 bytes.
    EXPECT_EQ(get_uint(rec, 0, 4, big), c.name != nullptr ? std::strlen(c.name) + 1 : 0);
    EXPECT_EQ(get_uint(rec, 4, 4, big), c.data);
    EXPECT_EQ(get_uint(rec, 8, 4, big), 9u);
    std::free(buf);
  }

  // A status note, an information note and the register notes written for
  // a big-endian o32 core read back as the same facts.
  kelv *t = templ32.abfd.get();
  kelv_size_type size = 0;
  unsigned char regs[180];
  for (int i = 0; i < 180; i++) regs[i] = static_cast<unsigned char>(i);
  std::vector<uint8_t> fp(8, 7);
  // Starting from null and size 0, each writer returns the buffer grown by its own note, so
  // pointer and size have to pass from call to call.
  char *buf = elfcore_write_prstatus(t, nullptr, &size, 1234, 11, regs);
  buf = elfcore_write_prpsinfo(t, buf, &size, "a-rather-long-program-name", "a.out -v ");
  buf = elfcore_write_prfpreg(t, buf, &size, fp.data(), fp.size());
  buf = elfcore_write_prxfpreg(t, buf, &size, fp.data(), fp.size());
  ASSERT_NE(buf, nullptr);
  CoreBuilder b;
  b.big = true;
  b.raw_notes.assign(buf, buf + size);
  std::free(buf);
  OpenCore back = open_core(b.build());
  ASSERT_TRUE(back.ok) << kelv_errmsg(kelv_get_error());
  kelv *abfd = back.abfd.get();
  EXPECT_EQ(abfd->xvec->_core_file_failing_signal(abfd), 11);
  EXPECT_EQ(kelv_elf_core_file_pid(abfd), 1234);
  // The 26-character name is cut to the 16 that its field holds.
  EXPECT_STREQ(elf_tdata(abfd)->core_program, "a-rather-long-pr");
  EXPECT_STREQ(abfd->xvec->_core_file_failing_command(abfd), "a.out -v");
  EXPECT_EQ(contents_of(abfd, ".reg"), std::vector<uint8_t>(regs, regs + 180));
  EXPECT_EQ(contents_of(abfd, ".reg2"), fp);
  EXPECT_EQ(contents_of(abfd, ".reg-xfp"), fp);
}

}  // namespace
