// Which files the core check takes, how a core is matched to its
// executable, and malformed core files and notes refused with the library's
// error instead of a crash.
#include <gtest/gtest.h>

#include <functional>

#include "common/core_builder.h"
#include "core_test_util.h"

namespace {

class CoreRecognition : public KelvTest {};

using Patch = std::function<void(std::vector<uint8_t> &, const CoreBuilder &)>;

// Field offsets in an ELF32 core built by CoreBuilder.
constexpr std::size_t e_version_byte = 6, e_type = 16, e_phoff = 28, e_phentsize = 42, e_phnum = 44;
// An ELF32 file header takes 52 bytes and the program headers follow it directly. The tests below
// add 4 to reach p_offset and 16 to reach p_filesz.
constexpr std::size_t note_phdr = 52;  // the first program header

TEST_F(CoreRecognition, HeaderFieldsThatDecide) {
  // Each row changes at most one field. A size of 40 is not the 32 bytes of an ELF32 program
  // header, and 3 is neither of the two ELF byte orders. The count row leaves the identifying
  // fields intact, so it gets another error: 0xffff headers of 32 bytes would need 0x1fffe0 bytes,
  // more than the file holds.
  struct {
    const char *what;
    Patch patch;
    bool core;
    kelv_error_type error;  // when refused
  } const cases[] = {
      {"as written", [](auto &, auto &) {}, true, kelv_error_no_error},
      {"version byte 0", [](auto &img, auto &) { img[e_version_byte] = 0; }, true, kelv_error_no_error},
      {"no program headers offset", [](auto &img, auto &) { put_uint(img, e_phoff, 0, 4, false); },
       false, kelv_error_file_not_recognized},
      {"executable type", [](auto &img, auto &) { put_uint(img, e_type, 2, 2, false); }, false,
       kelv_error_file_not_recognized},
      {"program header size", [](auto &img, auto &) { put_uint(img, e_phentsize, 40, 2, false); },
       false, kelv_error_file_not_recognized},
      {"byte order byte", [](auto &img, auto &) { img[5] = 3; }, false,
       kelv_error_file_not_recognized},
      {"program headers past the end",
       [](auto &img, auto &) { put_uint(img, e_phnum, 0xffff, 2, false); }, false,
       kelv_error_file_truncated},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts from a newly built core, so one row's damage can't reach the next. The
    // patch has to run on the finished bytes, because build() writes the headers.
    CoreBuilder b = linux_core(Abi::o32, false, 11, 1, "p", "p");
    std::vector<uint8_t> img = b.build();
    c.patch(img, b);
    OpenCore core = open_core(img);
    // Refused rows need a descriptor too: the refusal must come from the format check, not from
    // opening the file.
    ASSERT_NE(core.abfd, nullptr);
    EXPECT_EQ(core.ok, c.core);
    if (!c.core) {
      EXPECT_EQ(kelv_get_error(), c.error);
      EXPECT_EQ(core.abfd->sections, nullptr);  // the probe left nothing behind
    }
  }
}

TEST_F(CoreRecognition, ObjectsAreNotCoresAndCoresAreNotObjects) {
  std::vector<uint8_t> img = linux_core(Abi::o32, false, 11, 1, "p", "p").build();
  TempFile file(img);
  KelvPtr abfd(kelv_openr(file.path(), nullptr));
  // The failing check runs first on the same descriptor, so the next line also shows that a failed
  // object probe leaves it fit for the core probe.
  EXPECT_FALSE(kelv_check_format(abfd.get(), kelv_object));
  EXPECT_TRUE(kelv_check_format(abfd.get(), kelv_core));

  ElfBuilder obj;
  obj.sections.push_back({".text", 1, 6, 0, {0, 0, 0, 0}});
  OpenCore notcore = open_core(obj.build());
  EXPECT_FALSE(notcore.ok);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized);
}

TEST_F(CoreRecognition, CoreMatchesTheExecutableByItsBaseName) {
  OpenCore core = open_core(linux_core(Abi::o32, false, 11, 1, "a.out", "./a.out").build());
  // Differs from the first core only in byte order, which gives it another vector; a descriptor
  // created from it has the right base name but the wrong vector.
  OpenCore other = open_core(linux_core(Abi::o32, true, 11, 1, "a.out", "./a.out").build());
  ASSERT_TRUE(core.ok && other.ok);
  kelv *c = core.abfd.get();
  KelvPtr same(kelv_create("/tmp/a.out", c)), differ(kelv_create("/tmp/b.out", c)),
      bare(kelv_create("a.out", c)), foreign(kelv_create("/tmp/a.out", other.abfd.get()));
  EXPECT_TRUE(c->xvec->_core_file_matches_executable_p(c, same.get()));
  EXPECT_TRUE(c->xvec->_core_file_matches_executable_p(c, bare.get()));
  EXPECT_FALSE(c->xvec->_core_file_matches_executable_p(c, differ.get()));
  // Cleared so that the code read after the next call can only come from that call and not from an
  // earlier one.
  kelv_set_error(kelv_error_no_error);
  EXPECT_FALSE(c->xvec->_core_file_matches_executable_p(c, foreign.get()));
  EXPECT_EQ(kelv_get_error(), kelv_error_system_call);

  // A core that names no program matches any executable of its vector.
  CoreBuilder b;
  // Type 1 is NT_PRSTATUS, which holds a thread's state. The command would come from an
  // NT_PRPSINFO note, type 3, and this core has none.
  b.notes.push_back({"CORE", 1, prstatus_desc(Abi::o32, false, 6, 2, 0)});
  OpenCore nameless = open_core(b.build());
  ASSERT_TRUE(nameless.ok);
  KelvPtr any(kelv_create("/x/y", nameless.abfd.get()));
  EXPECT_TRUE(nameless.abfd->xvec->_core_file_matches_executable_p(nameless.abfd.get(), any.get()));
}

TEST_F(CoreRecognition, MalformedNotesAndSegmentsAreRefused) {
  // Offsets of the first note's header fields and of the note segment's
  // program-header fields in an ELF32 core.
  auto first_note = [](const CoreBuilder &b) { return static_cast<std::size_t>(b.note_offset); };
  // A note header is 12 bytes: name size at 0, descriptor size at 4, type at 8. The name "CORE"
  // with its NUL is padded to 8, hence note_size - 12 - 8 + 1 for a descriptor ending one byte
  // past the segment. The huge sizes catch 32-bit wrapping: 0xffffffff rounded up to 4 becomes 0,
  // and 0xfffffff0 + 20 becomes 4. A segment of 8 bytes can't hold even one header.
  struct {
    const char *what;
    Patch patch;
  } const cases[] = {
      {"name past the segment",
       [&](auto &img, auto &b) { put_uint(img, first_note(b), 0x10000, 4, false); }},
      {"name size near 4 GiB",
       [&](auto &img, auto &b) { put_uint(img, first_note(b), 0xffffffff, 4, false); }},
      {"descriptor past the segment",
       [&](auto &img, auto &b) { put_uint(img, first_note(b) + 4, 0xfffffff0, 4, false); }},
      {"descriptor one byte too long",
       [&](auto &img, auto &b) { put_uint(img, first_note(b) + 4, b.note_size - 12 - 8 + 1, 4, false); }},
      {"header cut by the segment",
       [&](auto &img, auto &) { put_uint(img, note_phdr + 16, 8, 4, false); }},
      {"segment past the end of the file",
       [&](auto &img, auto &) { put_uint(img, note_phdr + 16, 0x7ffffff0, 4, false); }},
      {"segment offset past the end of the file",
       [&](auto &img, auto &) { put_uint(img, note_phdr + 4, 0xfffffff0, 4, false); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CoreBuilder b = linux_core(Abi::o32, false, 11, 1, "p", "p");
    std::vector<uint8_t> img = b.build();
    c.patch(img, b);
    OpenCore core = open_core(img);
    EXPECT_FALSE(core.ok);
    EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  }
}

TEST_F(CoreRecognition, ALastNoteWithoutPaddingIsRead) {
  CoreBuilder b;
  b.notes.push_back({"CORE", 1, prstatus_desc(Abi::o32, false, 6, 2, 0)});
  b.notes.push_back({"CORE", 2, std::vector<uint8_t>(6, 9)});
  std::vector<uint8_t> img = b.build();
  // The last descriptor has 6 bytes and is padded to 8, so taking 2 off the segment size removes
  // just the padding. A reader that insists on the rounded size would refuse this note.
  put_uint(img, note_phdr + 16, b.note_size - 2, 4, false);  // drop the padding
  OpenCore core = open_core(img);
  ASSERT_TRUE(core.ok) << kelv_errmsg(kelv_get_error());
  EXPECT_EQ(contents_of(core.abfd.get(), ".reg2"), std::vector<uint8_t>(6, 9));
}

}  // namespace
