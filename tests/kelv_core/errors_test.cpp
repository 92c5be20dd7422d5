/*
 * Checks error reporting and the small helpers of the library: message texts, the replaceable
 * handler, internal checks that report or end the process, number parsing and formatting, file
 * flags, and saving a descriptor's state around a format probe. A failing call stores a code, and
 * the message functions turn that code into text, taking it from errno for system errors. Reports
 * go through one handler for the whole process, so tests that swap it put the old one back. The
 * last test follows a descriptor through save, probe and then either restore or finish.
 */
#include "kelv_test_util.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

class Errors : public KelvTest {};

TEST_F(Errors, EveryCodeHasItsMessage) {
  // The system call code is left out because its text depends on errno; it is checked after the
  // loop. Values past the last code, such as 20 and 99, share the text for an invalid code.
  const std::pair<kelv_error_type, const char *> table[] = {
      {kelv_error_no_error, "No error"},
      {kelv_error_invalid_target, "Invalid kelv target"},
      {kelv_error_wrong_format, "File in wrong format"},
      {kelv_error_wrong_object_format, "Archive object file in wrong format"},
      {kelv_error_invalid_operation, "Invalid operation"},
      {kelv_error_no_memory, "Memory exhausted"},
      {kelv_error_no_symbols, "No symbols"},
      {kelv_error_no_armap, "Archive has no index; run ranlib to add one"},
      {kelv_error_no_more_archived_files, "No more archived files"},
      {kelv_error_malformed_archive, "Malformed archive"},
      {kelv_error_file_not_recognized, "File format not recognized"},
      {kelv_error_file_ambiguously_recognized, "File format is ambiguous"},
      {kelv_error_no_contents, "Section has no contents"},
      {kelv_error_nonrepresentable_section, "Nonrepresentable section on output"},
      {kelv_error_no_debug_section, "Symbol needs debug section which does not exist"},
      {kelv_error_bad_value, "Bad value"},
      {kelv_error_file_truncated, "File truncated"},
      {kelv_error_file_too_big, "File too big"},
      {kelv_error_invalid_error_code, "#<Invalid error code>"},
      {static_cast<kelv_error_type>(20), "#<Invalid error code>"},
      {static_cast<kelv_error_type>(99), "#<Invalid error code>"},
  };
  for (auto [code, text] : table) EXPECT_STREQ(kelv_errmsg(code), text) << code;

  errno = ENOENT;
  EXPECT_STREQ(kelv_errmsg(kelv_error_system_call), strerror(ENOENT));
  // A number the host has no message for gets a text made from the number itself.
  errno = 98765;
  EXPECT_STREQ(kelv_errmsg(kelv_error_system_call), "undocumented error #98765");
}

TEST_F(Errors, CodeIsKeptUntilTheNextFailure) {
  EXPECT_EQ(kelv_get_error(), kelv_error_no_error);
  kelv_set_error(kelv_error_bad_value);
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_NE(kelv_scan_arch("mips"), nullptr);  // a success does not clear it
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
}

TEST_F(Errors, PerrorFormats) {
  kelv_set_error(kelv_error_bad_value);
  testing::internal::CaptureStderr();
  kelv_perror("load");
  // An empty or null prefix drops the colon and space as well, leaving only the message.
  kelv_perror("");
  kelv_perror(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "load: Bad value\nBad value\nBad value\n");

  kelv_set_error(kelv_error_system_call);
  errno = ENOENT;
  testing::internal::CaptureStderr();
  kelv_perror("open");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("open: ") + strerror(ENOENT) + "\n");
}

TEST_F(Errors, DefaultHandlerPrefixAndReports) {
  testing::internal::CaptureStderr();
  _kelv_error_handler("%s has %d sections", "a.out", 3);
  // The program name replaces the default "KELV" prefix until null brings the default back.
  kelv_set_error_program_name("prog");
  _kelv_error_handler("second");
  kelv_set_error_program_name(nullptr);
  // The assertion text starts with the library name and version and then passes through the
  // handler, which adds its own prefix. That is why the expected output has "KELV: KELV".
  kelv_assert("opncls", 42);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, std::string("KELV: a.out has 3 sections\nprog: second\nKELV: KELV ") +
                     kelv_version_string + " assertion fail opncls:42\n");
}

// Lives outside the tests because the handler is a plain function and cannot carry state. Each
// test that uses it clears it first.
std::vector<std::string> captured;
void capture_handler(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  // Text longer than 255 characters is cut. Neither a prefix nor a line break is added here, so
  // the tests see the bare report.
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  captured.emplace_back(buf);
}

TEST_F(Errors, ReplaceableHandler) {
  captured.clear();
  kelv_error_handler_type old = kelv_set_error_handler(capture_handler);
  EXPECT_EQ(old, _kelv_default_error_handler);
  EXPECT_EQ(kelv_get_error_handler(), capture_handler);
  kelv_assert("cache", 200);
  EXPECT_EQ(captured, std::vector<std::string>{std::string("KELV ") + kelv_version_string +
                                               " assertion fail cache:200"});
  // The handler outlives the test, so without this, later reports would still go to the capture
  // list.
  kelv_set_error_handler(old);
}

// Internal checks name a fixed position when given one, else the line of
// the check under the given source or the checking file's own name.
TEST_F(Errors, InternalChecksNameTheirPosition) {
  captured.clear();
  kelv_error_handler_type old = kelv_set_error_handler(capture_handler);
  const std::string head = std::string("KELV ") + kelv_version_string + " assertion fail ";
  KELV_ASSERT(true);
  KELV_ASSERT(true, "elf", 1829);
  EXPECT_TRUE(captured.empty());
  KELV_ASSERT(false, "elf", 1829);
  // Must stay directly above the failing check: it works out that check's line as its own plus
  // one. The check after it is expected one line further down, so nothing may be inserted between
  // these three lines.
  int line = __LINE__ + 1;
  KELV_ASSERT(false);
  KELV_ASSERT(false, "elf64-mips");
  kelv_set_error_handler(old);
  EXPECT_EQ(captured, (std::vector<std::string>{head + "elf:1829",
                                                head + "errors_test:" + std::to_string(line),
                                                head + "elf64-mips:" + std::to_string(line + 1)}));
  // With only a function name given, the position is that of this call, so the pattern accepts any
  // line number.
  EXPECT_EXIT(_kelv_abort("probe"), testing::ExitedWithCode(1),
              "aborting at errors_test line [0-9]+ in probe\n");
}

TEST_F(Errors, InternalErrorEndsTheProcess) {
  EXPECT_EXIT(_kelv_abort("cache", 339, "kelv_cache_lookup_worker"), testing::ExitedWithCode(1),
              "internal error, aborting at cache line 339 in kelv_cache_lookup_worker\n\n"
              "KELV: Please report this bug.");
  // A null function name leaves out the "in ..." part of the message.
  EXPECT_EXIT(_kelv_abort("libkelv", 7, nullptr), testing::ExitedWithCode(1),
              "aborting at libkelv line 7\n\nKELV: Please report this bug.");
}

TEST_F(Errors, ScanVma) {
  struct Case {
    const char *text;
    int base;
    kelv_vma value;
    size_t consumed;
  };
  // Base 0 picks the base from the prefix: 0x1F is 31, 017 is octal 15 and 129 is decimal. "0xg"
  // has no digit after the x, so only the "0" is consumed. Values above 64 bits stop at the
  // maximum, but their remaining digits are still consumed. Base 1 is read as decimal, while base
  // 99 consumes nothing.
  const Case cases[] = {
      {"0x1F", 0, 31, 4},
      {"0xg", 16, 0, 1},
      {"99999999999999999999", 10, UINT64_MAX, 20},
      {"18446744073709551615", 10, UINT64_MAX, 20},
      {"18446744073709551616", 10, UINT64_MAX, 20},
      {"z", 36, 35, 1},
      {"017", 0, 15, 3},
      {"129", 0, 129, 3},
      {"0X10", 16, 16, 4},
      {"123abc", 1, 123, 3},
      {"zz", 99, 0, 0},
      {"ffffffffffffffff0", 16, UINT64_MAX, 17},
      {"", 0, 0, 0},
  };
  for (const auto &c : cases) {
    // Starts as null so that the call has to set it, even when no character is consumed.
    const char *end = nullptr;
    EXPECT_EQ(kelv_scan_vma(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
  }
  EXPECT_EQ(kelv_scan_vma("42", nullptr, 10), 42u);
}

TEST_F(Errors, SprintfVmaGivesSixteenDigits) {
  char buf[32];
  // The value has 14 hex digits, so two zeros are put in front.
  kelv_sprintf_vma(nullptr, buf, 0x12345678abcdefull);
  EXPECT_STREQ(buf, "0012345678abcdef");
}

TEST_F(Errors, ArchiveFilenameOfMembers) {
  kelv *ar = _kelv_new_kelv();
  ar->filename = "lib.a";
  kelv *plain = _kelv_new_kelv();
  plain->filename = "plain.o";
  EXPECT_STREQ(kelv_archive_filename(plain), "plain.o");

  kelv *m = _kelv_new_kelv_contained_in(ar);
  m->filename = "b.o";
  EXPECT_STREQ(kelv_archive_filename(m), "lib.a(b.o)");

  std::string longname(200, 'x');
  // The descriptor points into the local string, which has to live until the name is no longer
  // used. The full result is 6 + 200 + 1 = 207 characters, so the name must not be cut to a small
  // fixed buffer.
  m->filename = longname.c_str();
  EXPECT_EQ(std::string(kelv_archive_filename(m)), "lib.a(" + longname + ")");
  _kelv_delete_kelv(m);
  _kelv_delete_kelv(plain);
  _kelv_delete_kelv(ar);
}

TEST_F(Errors, FileFlagsAndStartAddress) {
  kelv_target vec = test_vector();
  // Only these two flags are allowed for objects of this target, so KELV_DYNAMIC below is the one
  // that gets refused.
  vec.object_flags = KELV_HAS_SYMS | KELV_EXEC_P;
  kelv *templ = _kelv_new_kelv();
  templ->xvec = &vec;
  kelv *abfd = kelv_create("out", templ);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(abfd->format, kelv_object);

  EXPECT_TRUE(kelv_set_file_flags(abfd, KELV_EXEC_P));
  EXPECT_FALSE(kelv_set_file_flags(abfd, KELV_EXEC_P | KELV_DYNAMIC));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  EXPECT_EQ(abfd->flags, KELV_EXEC_P | KELV_DYNAMIC);  // stored anyway

  EXPECT_FALSE(kelv_set_file_flags(templ, 0));  // format unknown
  EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);

  EXPECT_TRUE(kelv_set_start_address(abfd, 0xbfc00000));
  EXPECT_EQ(abfd->start_address, 0xbfc00000u);
  EXPECT_EQ(kelv_get_arch_size(abfd), -1);
  EXPECT_EQ(kelv_get_sign_extend_vma(abfd), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);
  EXPECT_EQ(_kelv_get_gp_value(abfd), 0u);
  EXPECT_EQ(_kelv_get_gp_value(nullptr), 0u);
  // The descriptor has no object format, so the call has to fail before it looks at the null
  // section.
  EXPECT_EQ(kelv_get_reloc_upper_bound(templ, nullptr), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);

  EXPECT_TRUE(kelv_close(abfd));
  _kelv_delete_kelv(templ);
}

TEST_F(Errors, PreserveRestoresTheDescriptorExactly) {
  kelv_target vec = test_vector();
  kelv *abfd = _kelv_new_kelv();
  abfd->xvec = &vec;
  asection *text = kelv_make_section(abfd, ".text");
  ASSERT_NE(text, nullptr);
  abfd->flags = KELV_IN_MEMORY | KELV_HAS_SYMS;
  int tdata_marker = 0;
  abfd->tdata.any = &tdata_marker;
  // Remembers the top of the descriptor's memory pool, to show later that the restore gives back
  // everything the probe allocated.
  char *pool_before = abfd->memory->current_ptr;

  kelv_preserve preserve;
  ASSERT_TRUE(kelv_preserve_save(abfd, &preserve));
  EXPECT_EQ(abfd->sections, nullptr);
  EXPECT_EQ(abfd->section_count, 0u);
  // Saving clears the flags except this one, which says how the descriptor is stored and not what
  // a probe found out.
  EXPECT_EQ(abfd->flags, KELV_IN_MEMORY);
  EXPECT_EQ(abfd->tdata.any, nullptr);
  EXPECT_EQ(abfd->arch_info, &kelv_default_arch_struct);
  EXPECT_EQ(kelv_get_section_by_name(abfd, ".text"), nullptr);

  // The marker is the first block allocated after the save. Restoring frees it together with
  // everything allocated later, so it has to come before the probe's own allocations.
  preserve.marker = kelv_alloc(abfd, 1);
  ASSERT_NE(kelv_make_section(abfd, ".probe"), nullptr);
  ASSERT_NE(kelv_make_section_anyway(abfd, ".probe"), nullptr);  // allocates from the pool
  // Another 20000 bytes, so the restore has to undo far more than a few small blocks.
  for (int i = 0; i < 100; ++i) kelv_alloc(abfd, 200);
  abfd->tdata.any = nullptr;

  kelv_preserve_restore(abfd, &preserve);
  EXPECT_EQ(preserve.marker, nullptr);
  EXPECT_EQ(abfd->sections, text);
  EXPECT_EQ(text->next, nullptr);
  // The tail must point at the last section's link again, or the next section would be added to a
  // list that is gone.
  EXPECT_EQ(abfd->section_tail, &text->next);
  EXPECT_EQ(abfd->section_count, 1u);
  EXPECT_EQ(abfd->flags, KELV_IN_MEMORY | KELV_HAS_SYMS);
  EXPECT_EQ(abfd->tdata.any, &tdata_marker);
  EXPECT_EQ(kelv_get_section_by_name(abfd, ".text"), text);
  EXPECT_EQ(kelv_get_section_by_name(abfd, ".probe"), nullptr);
  EXPECT_EQ(abfd->memory->current_ptr, pool_before);  // the probe's blocks are gone

  // A successful probe keeps what it made and drops the saved table.
  ASSERT_TRUE(kelv_preserve_save(abfd, &preserve));
  preserve.marker = nullptr;
  asection *data = kelv_make_section(abfd, ".data");
  // Finishing keeps the new section list, so .data remains and the saved .text can no longer be
  // found by name.
  kelv_preserve_finish(abfd, &preserve);
  EXPECT_EQ(abfd->sections, data);
  EXPECT_EQ(kelv_get_section_by_name(abfd, ".text"), nullptr);
  abfd->tdata.any = nullptr;
  _kelv_delete_kelv(abfd);
}

}  // namespace
