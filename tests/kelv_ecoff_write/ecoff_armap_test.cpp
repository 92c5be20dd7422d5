// ECOFF archives: the hashed symbol map written by the library's archive
// writer and read back, its layout, the byte-order letters that pick the
// vector, and maps whose counts do not fit their member.
#include <gtest/gtest.h>

#include <map>

#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "ecoff/ecoff-internal.h"
#include "mips/coff-mips.h"
#include "common/ecoff_builder.h"

namespace {

using namespace ecoff_fixture;

class EcoffArmap : public KelvTest {
 protected:
  // An ECOFF object defining the given external procedures.
  const std::string &object(const std::string &name, bool big, std::vector<std::string> syms) {
    Image img;
    img.big = big;
    img.sections = {with_data(".text", 0x1000, 0x20, std::vector<uint8_t>(0x40, 0))};
    img.symbols = true;
    uint32_t value = 0x1000;
    for (const std::string &s : syms) img.externals.push_back({s, value += 4, 6, 1});
    return write_file(name, build(img));
  }

  // An archive of the objects, written by the library through the ECOFF
  // vector of their byte order.
  std::string archive(const std::string &name, bool big, const std::vector<std::string> &objects,
                      bool map = true) {
    const std::string &out = path(name);
    std::vector<kelv *> members;
    for (const std::string &p : objects) members.push_back(kelv_openr(p.c_str(), nullptr));
    kelv *arch = kelv_openw(out.c_str(), big ? "ecoff-bigmips" : "ecoff-littlemips");
    EXPECT_NE(arch, nullptr);
    EXPECT_TRUE(kelv_set_format(arch, kelv_archive));
    arch->has_armap = map;
    for (std::size_t i = 0; i + 1 < members.size(); i++) members[i]->next = members[i + 1];
    kelv_set_archive_head(arch, members.empty() ? nullptr : members.front());
    EXPECT_TRUE(kelv_close(arch)) << kelv_errmsg(kelv_get_error());
    for (kelv *m : members) kelv_close(m);
    return read_text(out);
  }
};

uint32_t word(const std::string &b, std::size_t off, bool big) {
  return static_cast<uint32_t>(get_uint(std::vector<uint8_t>(b.begin(), b.end()), off, 4, big));
}

TEST_F(EcoffArmap, HashOfSignedBytes) {
  unsigned int rehash = 99;
  EXPECT_EQ(ecoff_armap_hash("a", &rehash, 1, 0), 0u);
  EXPECT_EQ(rehash, 99u);  // no table to probe
  struct {
    const char *name;
    unsigned size, hlog, slot, rehash;
  } const cases[] = {
      {"a", 8, 3, 6, 5}, {"\x80", 8, 3, 0, 1}, {"main", 16, 4, 2, 7},
      {"x\xe9", 8, 3, 3, 5}, {"x\x69", 8, 3, 2, 5},  // 0xe9 counts as -23
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ecoff_armap_hash(c.name, &rehash, c.size, c.hlog), c.slot) << c.name;
    EXPECT_EQ(rehash, c.rehash) << c.name;
  }
}

TEST_F(EcoffArmap, WrittenMapsReadBack) {
  struct {
    std::vector<std::vector<std::string>> members;
    uint32_t slots, strings;
  } const cases[] = {
      {{{}}, 1, 0},
      {{{"a", "bc"}}, 8, 6},  // 2 + 3 bytes of names, padded to even
      {{{"first", "second"}, {"third"}}, 8, 20},  // 19 bytes, padded
      {{{"one", "two"}, {"three", "four"}}, 16, 20},
  };
  for (bool big : {false, true}) {
    for (const auto &c : cases) {
      std::vector<std::string> objects;
      std::map<std::string, std::size_t> member_of;
      for (std::size_t m = 0; m < c.members.size(); m++) {
        objects.push_back(object("m" + std::to_string(m) + ".o", big, c.members[m]));
        for (const std::string &s : c.members[m]) member_of[s] = m;
      }
      std::string bytes = archive(big ? "eb.a" : "el.a", big, objects);
      SCOPED_TRACE(std::to_string(big) + " " + std::to_string(member_of.size()));

      // The map member: its name, its size and its slot count.
      EXPECT_EQ(bytes.substr(8, 16), big ? "__________EBEB_ " : "__________ELEL_ ");
      uint32_t mapsize = 8 + 8 * c.slots + c.strings;
      EXPECT_EQ(std::stoul(bytes.substr(8 + 48, 10)), mapsize);
      EXPECT_EQ(bytes.substr(8 + 28, 12), "0     0     ");
      EXPECT_EQ(bytes.substr(8 + 40, 8), "644     ");
      EXPECT_EQ(word(bytes, 68, big), c.slots);
      EXPECT_EQ(word(bytes, 68 + 4 + 8 * c.slots, big), c.strings);

      KelvPtr in = open_object(last_path(), big ? "ecoff-bigmips" : "ecoff-littlemips", kelv_archive);
      ASSERT_NE(in, nullptr) << kelv_errmsg(kelv_get_error());
      EXPECT_STREQ(in->xvec->name, big ? "ecoff-bigmips" : "ecoff-littlemips");
      ASSERT_TRUE(in->has_armap);
      artdata *ar = kelv_ardata(in.get());
      ASSERT_EQ(ar->symdef_count, member_of.size());
      // Each symbol names the header of its member; the members follow the
      // map in order, at even offsets.
      std::map<std::size_t, file_ptr> member_pos;
      for (symindex i = 0; i < ar->symdef_count; i++) {
        const carsym &s = ar->symdefs[i];
        ASSERT_TRUE(member_of.count(s.name)) << s.name;
        std::size_t m = member_of[s.name];
        if (member_pos.count(m) != 0) {
          EXPECT_EQ(member_pos[m], s.file_offset);
        }
        member_pos[m] = s.file_offset;
        EXPECT_EQ(s.file_offset % 2, 0);
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(s.file_offset) + 58, 2), "`\n");
        // The ECOFF linker looks names up by probing from their hash.
        unsigned int rehash = 0, hlog = 0;
        while ((1u << hlog) < c.slots) hlog++;
        unsigned slot = ecoff_armap_hash(s.name, &rehash, c.slots, hlog);
        while (word(bytes, 68 + 4 + 8 * slot + 4, big) != static_cast<uint32_t>(s.file_offset) ||
               bytes.c_str() + 68 + 8 + 8 * c.slots + word(bytes, 68 + 4 + 8 * slot, big) != std::string(s.name))
          slot = (slot + rehash) & (c.slots - 1);
      }
      if (member_pos.size() == 2) {
        EXPECT_LT(member_pos[0], member_pos[1]);
      }
      EXPECT_EQ(ar->first_file_filepos, static_cast<file_ptr>(68 + mapsize));
    }
  }
}

// Opened without a target name, an ECOFF archive is taken by its ECOFF
// vector, not by the default vector as an archive without a map: by its
// map, or without one by its first member.
TEST_F(EcoffArmap, RecognisedWithoutANamedTarget) {
  struct {
    bool big, map, text_first;
  } const cases[] = {
      {false, true, false}, {true, true, false}, {false, false, false},
      {true, false, false}, {false, true, true},  // the map alone tells
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.big) + std::to_string(c.map) + std::to_string(c.text_first));
    std::vector<std::string> objects;
    if (c.text_first) objects.push_back(write_file("notes.txt", std::string("not an object\n")));
    objects.push_back(object("m.o", c.big, {"alpha", "beta"}));
    archive("a.a", c.big, objects, c.map);
    KelvPtr in(kelv_openr(last_path().c_str(), nullptr));
    ASSERT_TRUE(kelv_check_format(in.get(), kelv_archive)) << kelv_errmsg(kelv_get_error());
    EXPECT_STREQ(in->xvec->name, c.big ? "ecoff-bigmips" : "ecoff-littlemips");
    EXPECT_EQ(in->has_armap, c.map);
  }
}

TEST_F(EcoffArmap, MapsOfTheOtherByteOrderOrMalformed) {
  std::string bytes = archive("el.a", false, {object("m.o", false, {"alpha", "beta"})});
  // The big-endian vector refuses the little-endian map (recognition then
  // goes on to the other vectors).
  {
    KelvPtr in(kelv_openr(last_path().c_str(), "ecoff-bigmips"));
    EXPECT_EQ(_kelv_ecoff_archive_p(in.get()), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);
  }
  struct {
    const char *what;
    std::size_t at;
    std::string patch;
    kelv_error_type error;  // no_error: read without a map
  } const cases[] = {
      {"slot count past the member", 68, std::string("\xff\xff\x00\x00", 4), kelv_error_malformed_archive},
      {"slot count that leaves no room for the string size", 68, std::string("\x0a\x00\x00\x00", 4),
       kelv_error_malformed_archive},
      {"name offset past the member", 72, std::string("\x00\x01\x00\x00", 4), kelv_error_malformed_archive},
      {"name ending otherwise", 22, "_x", kelv_error_no_error},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = bytes;
    // Make sure the patched slot is a used one.
    if (c.at == 72) {
      std::size_t used = 72;
      while (word(b, used + 4, false) == 0) used += 8;
      b.replace(used, c.patch.size(), c.patch);
    } else {
      b.replace(c.at, c.patch.size(), c.patch);
    }
    const std::string &p = write_file("bad.a", std::vector<uint8_t>(b.begin(), b.end()));
    KelvPtr in(kelv_openr(p.c_str(), "ecoff-littlemips"));
    const kelv_target *got = _kelv_ecoff_archive_p(in.get());
    if (c.error == kelv_error_no_error) {
      EXPECT_EQ(got, &ecoff_little_vec) << kelv_errmsg(kelv_get_error());
      EXPECT_FALSE(in->has_armap);
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(kelv_get_error(), c.error);
    }
  }
}

}  // namespace
