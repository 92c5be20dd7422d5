// Archives written through the library: member headers and names, the
// extended-name table, the symbol maps, and reading the result back.
#include "common/files.h"
#include "common/kelv_messages.h"
#include "common/kelv_test.h"
#include "common/programs.h"
#include "kelv-syms.h"
#include "mips/elfxx-mips.h"

#include <cstring>
#include <string>

namespace {

const std::string el_object = program_path("fixture_el_o.o");
const std::string o64_object = program_path("fixture_64_o.o");

// Runs one whole archive write per call, so each test only chooses members, vector and flags and
// then inspects the bytes or reads the file back.
class ArchiveWrite : public KelvTest {
 protected:
  // Writes ARCHIVE from the given member paths with the given vector
  // (null: the first member's) and flags; false when the close failed.
  bool write_archive(const std::string &archive, const std::vector<std::string> &paths,
                     const kelv_target *vec = nullptr, flagword flags = 0) {
    std::vector<kelv *> members;
    for (const std::string &p : paths) {
      kelv *m = kelv_openr(p.c_str(), nullptr);
      EXPECT_NE(m, nullptr) << p;
      if (m == nullptr) return false;
      // The format check runs only while no vector is known, so with an explicit vector the
      // members are not examined here. Without one, the first member recognised as an object
      // decides, and members before it that are not objects are passed over.
      if (vec == nullptr && kelv_check_format(m, kelv_object)) vec = m->xvec;
      members.push_back(m);
    }
    kelv *arch = kelv_openw(archive.c_str(), vec != nullptr ? vec->name : nullptr);
    EXPECT_NE(arch, nullptr);
    if (arch == nullptr) return false;
    EXPECT_TRUE(kelv_set_format(arch, kelv_archive));
    arch->flags |= flags;
    arch->has_armap = true;
    // The archive takes its members as a list linked through next. The test is written i + 1 <
    // size() because size() - 1 would wrap round for an empty vector.
    for (size_t i = 0; i + 1 < members.size(); i++) members[i]->next = members[i + 1];
    kelv_set_archive_head(arch, members.empty() ? nullptr : members.front());
    bool ok = kelv_close(arch);
    // kelv_close_all_done is called on the same descriptor, so this relies on a failed kelv_close
    // leaving arch usable. The members stay open until the archive is done, since its list points
    // at them.
    if (!ok) kelv_close_all_done(arch);
    for (kelv *m : members) kelv_close(m);
    return ok;
  }
};

// The header of the member at file offset off.
std::string header_at(const std::string &bytes, size_t off) { return bytes.substr(off, 60); }

TEST_F(ArchiveWrite, ShortAndLongNamesAndOddMembers) {
  std::string obj = read_text(el_object);
  ASSERT_FALSE(obj.empty());
  const std::string &a = write_file("abc", std::string("12345"));  // odd size
  // Twenty characters do not fit the 16-byte name field, so this name has to go through the "//"
  // table.
  const std::string &lng = write_file("twenty_chars_name.oo", obj);
  std::string ar = path("out.a");
  ASSERT_TRUE(write_archive(ar, {a, lng}, &kelv_elf32_tradlittlemips_vec));
  std::string bytes = read_text(ar);
  ASSERT_EQ(bytes.substr(0, 8), "!<arch>\n");

  // The map member comes first; then the "//" table with the long name.
  ASSERT_EQ(bytes.substr(8, 16), std::string("/") + std::string(15, ' '));
  // The size field starts at byte 48 of a header (16 + 12 + 6 + 6 + 8) and holds ten blank-padded
  // decimal digits; stoul stops at the first blank.
  size_t mapsize = std::stoul(bytes.substr(8 + 48, 10));
  size_t table = 8 + 60 + mapsize;
  ASSERT_EQ(header_at(bytes, table).substr(0, 16), "//" + std::string(14, ' '));
  // Twenty name characters plus "/\n" make 22 bytes, an even size, so the next header follows with
  // no padding.
  EXPECT_EQ(bytes.substr(table + 60, 22), "twenty_chars_name.oo/\n");
  size_t first = table + 60 + 22;
  EXPECT_EQ(header_at(bytes, first).substr(0, 16), "abc/" + std::string(12, ' '));
  EXPECT_EQ(bytes.substr(first + 60, 6), "12345\n");  // odd data gets a newline
  size_t second = first + 60 + 6;
  // The digits after the slash are the name's offset in the "//" table; this is the only entry, so
  // it is 0.
  EXPECT_EQ(header_at(bytes, second).substr(0, 16), "/0" + std::string(14, ' '));
  EXPECT_EQ(bytes.substr(second + 60), obj);

  // Every map offset names the long member's header (the only object).
  unsigned count = kelv_getb32(bytes.data() + 68);
  // Map words are big-endian even for little-endian objects: the count is at 8 + 60 = 68 and the
  // offsets start at 72. A count of zero would let the loop below pass without checking anything.
  ASSERT_GT(count, 0u);
  for (unsigned i = 0; i < count; i++)
    EXPECT_EQ(kelv_getb32(bytes.data() + 72 + 4 * i), second) << i;

  // The library reads its own archive: members, names and the map.
  kelv *in = kelv_openr(ar.c_str(), nullptr);
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(kelv_check_format(in, kelv_archive));
  EXPECT_TRUE(in->has_armap);
  EXPECT_EQ(kelv_ardata(in)->symdef_count, count);
  kelv *m1 = kelv_openr_next_archived_file(in, nullptr);
  ASSERT_NE(m1, nullptr);
  EXPECT_STREQ(m1->filename, "abc");
  kelv *m2 = kelv_openr_next_archived_file(in, m1);
  ASSERT_NE(m2, nullptr);
  EXPECT_STREQ(m2->filename, "twenty_chars_name.oo");
  EXPECT_TRUE(kelv_check_format(m2, kelv_object));
  // Lookup by file offset must return the very descriptor that the walk opened, not a second one
  // for the same member; so by_map is not closed separately.
  kelv *by_map = _kelv_get_elt_at_filepos(in, kelv_ardata(in)->symdefs[0].file_offset);
  EXPECT_EQ(by_map, m2);
  EXPECT_EQ(kelv_openr_next_archived_file(in, m2), nullptr);
  kelv_close(m1);
  kelv_close(m2);
  kelv_close(in);
}

TEST_F(ArchiveWrite, TraditionalFormatCutsLongNames) {
  const std::string &lng = write_file("twenty_chars_name.oo", std::string("xy"));
  std::string ar = path("trad.a");
  ASSERT_TRUE(write_archive(ar, {lng}, &kelv_elf32_tradlittlemips_vec, KELV_TRADITIONAL_FORMAT));
  std::string bytes = read_text(ar);
  // No object: no map; no table: the member comes at once, its name cut.
  EXPECT_EQ(bytes.substr(8, 16), "twenty_chars_na/");
  // Magic, one header and two data bytes, 70 in all, leave no room for a map or a name table.
  EXPECT_EQ(bytes.size(), 8u + 60 + 2);
}

TEST_F(ArchiveWrite, SixtyFourBitMap) {
  std::string ar = path("o64.a");
  ASSERT_TRUE(write_archive(ar, {o64_object}));
  std::string bytes = read_text(ar);
  ASSERT_EQ(bytes.substr(8, 16), "/SYM64/" + std::string(9, ' '));
  size_t mapsize = std::stoul(bytes.substr(8 + 48, 10));
  EXPECT_EQ(mapsize % 8, 0u);
  uint64_t count = kelv_getb64(bytes.data() + 68);
  ASSERT_GT(count, 0u);
  // The 64-bit count takes bytes 68 to 75, so the first offset is at 76. It must point just past
  // the map, where the only member's header stands.
  EXPECT_EQ(kelv_getb64(bytes.data() + 76), 8 + 60 + mapsize);

  kelv *in = kelv_openr(ar.c_str(), nullptr);
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(kelv_check_format(in, kelv_archive));
  EXPECT_EQ(kelv_ardata(in)->symdef_count, count);
  kelv_close(in);
}

TEST_F(ArchiveWrite, BsdMapReadsBack) {
  // A private copy gets the BSD hooks, leaving the shared vector as it was for other tests. The
  // archive keeps a pointer to the copy, so it must be closed before this function returns.
  kelv_target bsd = kelv_elf32_tradlittlemips_vec;
  bsd._kelv_construct_extended_name_table = _kelv_archive_bsd_construct_extended_name_table;
  bsd.write_armap = bsd_write_armap;
  bsd._kelv_update_armap_timestamp = _kelv_archive_bsd_update_armap_timestamp;
  std::string obj = read_text(el_object);
  const std::string &lng = write_file("a_member_with_a_long_name.o", obj);
  std::string ar = path("bsd.a");

  kelv *m = kelv_openr(lng.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  kelv *arch = kelv_openw(ar.c_str(), nullptr);
  ASSERT_NE(arch, nullptr);
  // The vector is replaced before the format is set, so that everything from there to the close
  // goes through the BSD hooks.
  arch->xvec = &bsd;
  ASSERT_TRUE(kelv_set_format(arch, kelv_archive));
  arch->has_armap = true;
  kelv_set_archive_head(arch, m);
  ASSERT_TRUE(kelv_close(arch));
  kelv_close(m);

  std::string bytes = read_text(ar);
  EXPECT_EQ(bytes.substr(8, 16), "__.SYMDEF" + std::string(7, ' '));
  // Reading uses the ordinary vector, so the BSD map has to be recognised from the file itself.
  kelv *in = kelv_openr(ar.c_str(), "elf32-tradlittlemips");
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(kelv_check_format(in, kelv_archive));
  ASSERT_TRUE(in->has_armap);
  ASSERT_GT(kelv_ardata(in)->symdef_count, 0u);
  kelv *first = kelv_openr_next_archived_file(in, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->filename, "a_member_with_a_long_name.o");
  EXPECT_EQ(_kelv_get_elt_at_filepos(in, kelv_ardata(in)->symdefs[0].file_offset), first);
  kelv_close(first);
  kelv_close(in);
}

TEST_F(ArchiveWrite, TruncationRules) {
  kelv_target vec = kelv_elf32_tradlittlemips_vec;  // '/' and 15
  kelv *arch = kelv_openw(path("names.a").c_str(), nullptr);
  ASSERT_NE(arch, nullptr);
  arch->xvec = &vec;
  // One truncation function, the path given to it and the exact 16 bytes expected in the name
  // field.
  struct Case {
    void (*fn)(kelv *, const char *, char *);
    const char *path;
    const char *name;
  };
  // The BSD rule cuts at 15 and adds the slash only to shorter names. The second rule keeps a
  // final ".o" when cutting: 13 characters, ".o" and a slash fill the field. The last function
  // never cuts: 15 characters still fit with the slash, while 16 leave the field blank.
  const Case cases[] = {
      {kelv_bsd_truncate_arname, "dir/short.o", "short.o/        "},
      {kelv_bsd_truncate_arname, "a_name_of_twenty_chr", "a_name_of_twent "},
      {kelv_orva_truncate_arname, "dir/a_long_object_name.o", "a_long_object.o/"},
      {kelv_orva_truncate_arname, "a_long_object_name.c", "a_long_object_n/"},
      {kelv_dont_truncate_arname, "x/fifteen_chars_.", "fifteen_chars_./"},
      {kelv_dont_truncate_arname, "sixteen_chars_ab", "                "},
  };
  for (const Case &c : cases) {
    ar_hdr hdr;
    // The functions write only the name and its terminator, so the blanks expected after them come
    // from this fill.
    std::memset(&hdr, ' ', sizeof hdr);
    c.fn(arch, c.path, reinterpret_cast<char *>(&hdr));
    EXPECT_EQ(std::string(hdr.ar_name, 16), c.name) << c.path;
  }
  kelv_close_all_done(arch);
}

TEST_F(ArchiveWrite, FieldsThatDoNotFitFailTheWrite) {
  kelv *arch = kelv_openw(path("big.a").c_str(), "elf32-tradlittlemips");
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(kelv_set_format(arch, kelv_archive));
  kelv *member = kelv_create("huge", arch);
  ASSERT_NE(member, nullptr);
  member->direction = no_direction;
  ASSERT_TRUE(kelv_make_writable(member));
  // Only the recorded size changes, with no data behind it. The header's size field has ten
  // digits, so 9999999999 is the largest value that fits.
  static_cast<kelv_in_memory *>(member->iostream)->size = 100000000000ull;  // 12 digits
  CapturedMessages messages;
  EXPECT_EQ(kelv_ar_hdr_from_filesystem(arch, "huge", member), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_too_big);
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_TRUE(messages.contains("size")) << messages.text();

  // A member open for writing is refused.
  member->direction = write_direction;
  kelv_set_archive_head(arch, member);
  EXPECT_FALSE(_kelv_write_archive_contents(arch));
  // This error differs from the one left by the header check above, so a stale value cannot
  // satisfy it.
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  kelv_close_all_done(member);
  kelv_close_all_done(arch);
}

}  // namespace
