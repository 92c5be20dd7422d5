// Archives: members and symbol maps of llvm-ar archives against llvm-ar t
// and llvm-nm --print-armap, and malformed archives refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "common/nm_view.h"
#include "syms_util.h"

namespace {

KelvPtr open_archive(const std::string &path) {
  KelvPtr abfd(kelv_openr(keep_path(path), nullptr));
  if (abfd == nullptr || !kelv_check_format(abfd.get(), kelv_archive)) return nullptr;
  return abfd;
}

std::vector<std::string> llvm_ar_t(const std::string &path) {
  return lines_of(run_command(std::string(LLVM_AR) + " t " + path));
}

class ArchiveCompare : public ::testing::TestWithParam<const char *> {};

TEST_P(ArchiveCompare, MembersAndMapMatchLlvm) {
  std::string path = syms_path(GetParam());
  KelvPtr ar = open_archive(path);
  ASSERT_NE(ar, nullptr) << kelv_errmsg(kelv_get_error());
  EXPECT_TRUE(ar->has_armap);

  std::vector<kelv *> members = archive_members(ar.get());
  // A null from the walk can mean the end of the archive or a malformed member, and only the error
  // tells them apart. It is read here, before the calls below can replace it.
  EXPECT_EQ(kelv_get_error(), kelv_error_no_more_archived_files);
  std::vector<std::string> names;
  for (kelv *m : members) {
    names.push_back(m->filename);
    EXPECT_TRUE(kelv_check_format(m, kelv_object)) << m->filename;
    struct stat st;
    EXPECT_EQ(m->xvec->_kelv_stat_arch_elt(m, &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(static_cast<areltdata *>(m->arelt_data)->parsed_size));
  }
  EXPECT_EQ(names, llvm_ar_t(path));

  std::vector<std::string> map;
  carsym *entry = nullptr;
  // KELV_NO_MORE_SYMBOLS plays two parts: passed in, it asks for the first entry; returned, it
  // ends the loop.
  for (symindex i = kelv_get_next_mapent(ar.get(), KELV_NO_MORE_SYMBOLS, &entry);
       i != KELV_NO_MORE_SYMBOLS; i = kelv_get_next_mapent(ar.get(), i, &entry)) {
    // The index counts map entries, not members, so a member that defines several symbols is
    // fetched several times.
    kelv *m = ar->xvec->_kelv_get_elt_at_index(ar.get(), i);
    ASSERT_NE(m, nullptr);
    // The same member descriptor every time (the member cache).
    EXPECT_NE(std::find(members.begin(), members.end(), m), members.end());
    map.push_back(std::string(entry->name) + " in " + m->filename);
  }
  EXPECT_EQ(map, llvm_armap(path));
  // The map lookups returned these same descriptors, so one close for each member is enough. They
  // are closed while ar, which goes at the end of the scope, is still open.
  for (kelv *m : members) kelv_close(m);
}

INSTANTIATE_TEST_SUITE_P(LlvmAr, ArchiveCompare,
                         ::testing::Values("kelv_syms_gnu.a", "kelv_syms_bsd.a"));

// ---------------------------------------------------------------------------
// Hand-made archives

std::string header(const std::string &name, const std::string &size, const char *fmag = "`\n") {
  // The fields add up to 16+12+6+6+8+10+2 = 60 bytes, plus one for snprintf's NUL. size and fmag
  // are text so that the malformed rows can pass "-5" or a wrong end mark; a name over 16
  // characters would push the later fields out of place.
  char h[61];
  snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10s%s", name.c_str(), "0", "0", "0", "644",
           size.c_str(), fmag);
  return std::string(h, 60);
}

std::string member(const std::string &name, const std::string &data) {
  // The size field holds the unpadded length, and the padding keeps the next header on an even
  // offset: 7 bytes of data make 67 with the header, and a newline makes it 68.
  std::string m = header(name, std::to_string(data.size())) + data;
  if (m.size() % 2) m += "\n";
  return m;
}

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Archive, EmptyArchive) {
  TempFile f(bytes("!<arch>\n"));
  KelvPtr ar = open_archive(f.path());
  ASSERT_NE(ar, nullptr);
  EXPECT_FALSE(ar->has_armap);
  EXPECT_EQ(kelv_openr_next_archived_file(ar.get(), nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_no_more_archived_files);
  carsym *e;
  EXPECT_EQ(kelv_get_next_mapent(ar.get(), KELV_NO_MORE_SYMBOLS, &e), KELV_NO_MORE_SYMBOLS);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

TEST(Archive, OddMembersLongNamesAndA64BitMap) {
  // A 64-bit map naming two symbols of the second member, a "//" table,
  // an odd-sized member, a "#1/N" member and a member with a long name.
  std::string names = "a_rather_long_member_name/\n";
  // The "//" table comes ahead of "/0", which names the string at offset 0 in it. The size of
  // "#1/20" covers 20 bytes of name and 3 of data, 23 in all, and the newline after "abc" pads
  // that to an even length.
  std::string body = member("//", names) + member("odd/", "1234567") +
                     header("#1/20", "23") + "twenty_chars_name_xx" + "abc" + "\n" +
                     member("/0", "long");
  std::string mapnames = std::string("alpha\0beta\0", 11);
  // A count, two offsets and 11 bytes of names make 8+16+11 = 35, rounded up to 40; the outer % 8
  // leaves an already aligned size alone.
  size_t mapsize = 8 + 2 * 8 + mapnames.size();
  mapsize += (8 - mapsize % 8) % 8;
  size_t first_member = 8 + 60 + mapsize;
  // Map offsets point at member headers, counted from the start of the file. first_member is
  // 8+60+40 = 108 and the name table takes 60+27+1 bytes, so "odd/" starts at 196.
  size_t odd_at = first_member + 60 + names.size() + names.size() % 2;
  std::string map(mapsize, '\0');
  auto put64be = [&](size_t off, uint64_t v) {
    for (int i = 0; i < 8; i++) map[off + i] = static_cast<char>(v >> (56 - 8 * i));
  };
  put64be(0, 2);
  put64be(8, odd_at);
  put64be(16, odd_at);
  memcpy(&map[24], mapnames.data(), mapnames.size());
  std::string file = "!<arch>\n" + header("/SYM64/", std::to_string(mapsize)) + map + body;
  TempFile f(bytes(file));
  KelvPtr ar = open_archive(f.path());
  ASSERT_NE(ar, nullptr);
  ASSERT_TRUE(ar->has_armap);
  kelv *m1 = kelv_openr_next_archived_file(ar.get(), nullptr);
  ASSERT_NE(m1, nullptr);
  EXPECT_STREQ(m1->filename, "odd");
  kelv *m2 = kelv_openr_next_archived_file(ar.get(), m1);
  ASSERT_NE(m2, nullptr);
  EXPECT_STREQ(m2->filename, "twenty_chars_name_xx");
  char buf[4] = {};
  ASSERT_EQ(kelv_bread(buf, 3, m2), 3u);  // the data starts after the name
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(static_cast<areltdata *>(m2->arelt_data)->parsed_size, 3u);
  kelv *m3 = kelv_openr_next_archived_file(ar.get(), m2);
  ASSERT_NE(m3, nullptr);
  EXPECT_STREQ(m3->filename, "a_rather_long_member_name");
  carsym *e;
  symindex i = kelv_get_next_mapent(ar.get(), KELV_NO_MORE_SYMBOLS, &e);
  ASSERT_EQ(i, 0u);
  EXPECT_STREQ(e->name, "alpha");
  // Entry 1 is beta, whose offset equals alpha's, so it leads to the descriptor the walk already
  // returned.
  EXPECT_EQ(ar->xvec->_kelv_get_elt_at_index(ar.get(), 1), m1);
  for (kelv *m : {m1, m2, m3}) kelv_close(m);
}

// Each row damages the second member (or the map); reading must refuse it.
TEST(Archive, MalformedArchivesAreRefused) {
  std::string good = member("good/", "data");
  std::string ext = member("//", "longname_in_table/\n");
  struct Row {
    const char *what;
    std::string file;
    bool recognised;  // false: recognition itself refuses the archive
  } rows[] = {
      {"size with a sign", "!<arch>\n" + good + header("bad/", "-5") + "x", true},
      {"size with a plus", "!<arch>\n" + good + header("bad/", "+5") + "xxxxx\n", true},
      {"size above 32 bits", "!<arch>\n" + good + header("bad/", "4294967297") + "x", true},
      {"size past the archive", "!<arch>\n" + good + header("bad/", "1000") + "short", true},
      {"#1/N longer than member", "!<arch>\n" + good + header("#1/40", "10") + "0123456789", true},
      {"#1/N longer than archive", "!<arch>\n" + good + header("#1/99", "99") + "0123", true},
      {"bad header magic", "!<arch>\n" + good + header("bad/", "2", "xx") + "ab", true},
      {"name offset past table", "!<arch>\n" + ext + good + header("/900", "2") + "ab", true},
      {"name offset not a number", "!<arch>\n" + ext + good + header("/x1", "2") + "ab", true},
      {"COFF map count too large",
       "!<arch>\n" + header("/", "8") + std::string("\x7f\0\0\0\0\0\0\0", 8) + good, false},
      {"BSD map string offset past area",
       "!<arch>\n" + header("__.SYMDEF", "20") +
           std::string("\x08\0\0\0\xff\0\0\0\x44\0\0\0\x04\0\0\0abc\0", 20) + good,
       false},
      {"BSD map count past map",
       "!<arch>\n" + header("__.SYMDEF", "8") + std::string("\x80\0\0\0\0\0\0\0", 8) + good,
       false},
      {"64-bit map count too large",
       "!<arch>\n" + header("/SYM64/", "8") + std::string("\0\0\0\0\0\0\0\x09", 8) + good, false},
      {"map shorter than its count", "!<arch>\n" + header("/", "3") + "ab\n" + good, false},
  };
  // A bad map stops recognition itself, while a bad member shows only when the walk gets to it,
  // after good/ has been read. 4294967297 is 2^32+1: cut to 32 bits it would be 1, just the byte
  // that follows, and so pass for a valid size.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempFile f(bytes(r.file));
    // Opened directly and not through open_archive, whose null would not tell a failed open from a
    // refused format.
    KelvPtr ar(kelv_openr(f.path(), nullptr));
    ASSERT_NE(ar, nullptr);
    bool ok = kelv_check_format(ar.get(), kelv_archive);
    ASSERT_EQ(ok, r.recognised) << kelv_errmsg(kelv_get_error());
    if (!ok) continue;
    kelv *first = kelv_openr_next_archived_file(ar.get(), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kelv_openr_next_archived_file(ar.get(), first), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_malformed_archive);
    kelv_close(first);
  }
}

TEST(Archive, NextMemberOfAnObjectIsRefused) {
  KelvPtr abfd = open_object(program_path("fixture_el_o.o"));
  ASSERT_NE(abfd, nullptr);
  // An object has no members to run out of, so the error differs from the one at the end of an
  // archive.
  EXPECT_EQ(kelv_openr_next_archived_file(abfd.get(), nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

}  // namespace
