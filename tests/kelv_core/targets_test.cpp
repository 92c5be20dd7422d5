/*
 * Checks how a target vector is chosen, first by name and then by looking at a file. Lookup takes
 * a vector name, a configuration pattern, the environment or the default, and the tests reach it
 * through the find helper. Recognition tests open small files and let the library's own vectors,
 * and later a list with four test vectors, probe them. The test vectors answer from a global table
 * and log their names in another global, so a test can set who accepts what and then check the
 * outcome and the order of the probes.
 */
#include "kelv_test_util.h"
#include "image/text-formats.h"
#include "mips/coff-mips.h"
#include "mips/elfxx-mips.h"

#include <cstring>

namespace {

class Targets : public KelvTest {
 protected:
  void TearDown() override {
    // Derived tests point the library's global list at an array of their own, which dies with the
    // fixture, so the list is put back here.
    kelv_target_vector = _kelv_target_vector;
    KelvTest::TearDown();
  }
  // Looks a target up through a throwaway descriptor and leaves that descriptor's defaulted flag
  // in defaulted_, which therefore speaks for the latest call. A failed lookup gives null. The
  // name is taken from the vector, not from the descriptor, so it can be used after the delete.
  const char *find(const char *name) {
    kelv *abfd = _kelv_new_kelv();
    const kelv_target *t = kelv_find_target(name, abfd);
    defaulted_ = abfd->target_defaulted;
    _kelv_delete_kelv(abfd);
    return t != nullptr ? t->name : nullptr;
  }
  bool defaulted_ = false;
};

TEST_F(Targets, ListOrderAndDefault) {
  const char *expected[] = {"elf32-tradlittlemips", "elf32-tradbigmips", "ecoff-littlemips",
                            "ecoff-bigmips", "elf32-ntradlittlemips", "elf64-tradlittlemips",
                            "elf32-ntradbigmips", "elf64-tradbigmips", "elf64-little",
                            "elf64-big", "elf32-little", "elf32-big", "srec", "symbolsrec",
                            "tekhex", "binary", "ihex"};
  const char **list = kelv_target_list();
  ASSERT_NE(list, nullptr);
  size_t n = 0;
  for (; list[n] != nullptr; ++n) {
    ASSERT_LT(n, 17u);
    EXPECT_STREQ(list[n], expected[n]);
  }
  EXPECT_EQ(n, 17u);
  free(list);
  EXPECT_EQ(_kelv_target_vector_entries, 18u);
  EXPECT_EQ(kelv_default_vector[0], &kelv_elf32_tradlittlemips_vec);
  EXPECT_EQ(kelv_default_vector[1], nullptr);

  // The vectors of the other formats: names, byte orders and alternatives.
  EXPECT_EQ(ecoff_little_vec.byteorder, KELV_ENDIAN_LITTLE);
  EXPECT_EQ(ecoff_big_vec.header_byteorder, KELV_ENDIAN_BIG);
  EXPECT_EQ(ecoff_little_vec.alternative_target, &ecoff_big_vec);
  EXPECT_EQ(srec_vec.byteorder, KELV_ENDIAN_UNKNOWN);
  EXPECT_EQ(binary_vec.flavour, kelv_target_unknown_flavour);
  EXPECT_EQ(ihex_vec.flavour, kelv_target_ihex_flavour);
}

TEST_F(Targets, LookupByNameEnvironmentAndPattern) {
  EXPECT_STREQ(find("elf32-tradbigmips"), "elf32-tradbigmips");
  EXPECT_FALSE(defaulted_);
  EXPECT_STREQ(find("binary"), "binary");
  EXPECT_STREQ(find(nullptr), "elf32-tradlittlemips");
  EXPECT_TRUE(defaulted_);
  EXPECT_STREQ(find("default"), "elf32-tradlittlemips");
  EXPECT_TRUE(defaulted_);

  struct Pattern {
    const char *config;
    const char *vector;
  };
  // Configuration names are matched by pattern rather than by equality, and the system part can
  // decide the object format: for the same processor and vendor, sysv4 gives an ELF vector and
  // sysv3 an ECOFF one.
  const Pattern patterns[] = {
      {"mipsel-unknown-linux", "elf32-tradlittlemips"},
      {"mips-unknown-linux-gnu", "elf32-tradbigmips"},
      {"mips64el-unknown-linux", "elf32-ntradlittlemips"},
      {"mips64-unknown-linux", "elf32-ntradbigmips"},
      {"mips-dec-ultrix", "ecoff-littlemips"},  // takes the next row's vector
      {"mips-sgi-irix", "ecoff-bigmips"},
      {"mipsel-idt-ecoff", "ecoff-littlemips"},
      {"mips-idt-ecoff", "ecoff-bigmips"},
      {"mips-big-x", "ecoff-bigmips"},
      {"mips-unknown-sysv4", "elf32-tradbigmips"},
      {"mips-unknown-sysv3", "ecoff-bigmips"},
  };
  for (auto p : patterns) EXPECT_STREQ(find(p.config), p.vector) << p.config;

  kelv_set_error(kelv_error_no_error);
  EXPECT_EQ(find("no-such-target"), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
  EXPECT_EQ(find("elf32-littlemips"), nullptr);  // exists, but no name lookup reaches it
  EXPECT_EQ(find("ecoff-biglittlemips"), nullptr);
  EXPECT_EQ(find("i386-pc-linux"), nullptr);

  // The environment counts just when no name is given. Its value follows the same rules as a name:
  // a vector name, a pattern and the word default all work, and an unknown value fails instead of
  // falling back to the default.
  setenv("ORVATARGET", "elf32-tradbigmips", 1);
  EXPECT_STREQ(find(nullptr), "elf32-tradbigmips");
  EXPECT_FALSE(defaulted_);
  EXPECT_STREQ(find("binary"), "binary");  // a given name beats the environment
  setenv("ORVATARGET", "default", 1);
  EXPECT_STREQ(find(nullptr), "elf32-tradlittlemips");
  EXPECT_TRUE(defaulted_);
  setenv("ORVATARGET", "mipsel-unknown-linux", 1);
  EXPECT_STREQ(find(nullptr), "elf32-tradlittlemips");
  EXPECT_FALSE(defaulted_);
  setenv("ORVATARGET", "bogus", 1);
  EXPECT_EQ(find(nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
}

TEST_F(Targets, SetDefaultTarget) {
  EXPECT_TRUE(kelv_set_default_target("elf32-tradlittlemips"));
  EXPECT_TRUE(kelv_set_default_target("elf32-tradbigmips"));
  EXPECT_STREQ(find(nullptr), "elf32-tradbigmips");
  EXPECT_FALSE(kelv_set_default_target("nonsense"));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
  EXPECT_EQ(kelv_default_vector[0], &kelv_elf32_tradbigmips_vec);
}

// Search predicate: a non-zero result ends the search with that vector. The data is a plain void
// pointer, to which a string literal does not convert, hence the local arrays in the test below.
int named(const kelv_target *t, void *data) { return strcmp(t->name, static_cast<char *>(data)) == 0; }

TEST_F(Targets, SearchAndFormatStrings) {
  char srec[] = "srec";
  EXPECT_EQ(kelv_search_for_target(named, srec), &srec_vec);
  char none[] = "none";
  EXPECT_EQ(kelv_search_for_target(named, none), nullptr);
  EXPECT_STREQ(kelv_format_string(kelv_unknown), "unknown");
  EXPECT_STREQ(kelv_format_string(kelv_object), "object");
  EXPECT_STREQ(kelv_format_string(kelv_archive), "archive");
  EXPECT_STREQ(kelv_format_string(kelv_core), "core");
  EXPECT_STREQ(kelv_format_string(static_cast<kelv_format>(7)), "invalid");
}

// ---------------------------------------------------------------------------
// Recognition with the library's vectors
// ---------------------------------------------------------------------------

TEST_F(Targets, RecognitionOfMipsElfHeaders) {
  const std::string &el = write_file("el", elf32_header(false));
  kelv *abfd = kelv_openr(el.c_str(), nullptr);
  ASSERT_TRUE(kelv_check_format(abfd, kelv_object)) << kelv_errmsg(kelv_get_error());
  EXPECT_STREQ(abfd->xvec->name, "elf32-tradlittlemips");
  EXPECT_EQ(abfd->format, kelv_object);
  EXPECT_TRUE(kelv_check_format(abfd, kelv_object));   // known: compared, not reread
  EXPECT_FALSE(kelv_check_format(abfd, kelv_archive));
  EXPECT_TRUE(kelv_close(abfd));

  const std::string &eb = write_file("eb", elf32_header(true));
  abfd = kelv_openr(eb.c_str(), nullptr);
  char **matching = nullptr;
  ASSERT_TRUE(kelv_check_format_matches(abfd, kelv_object, &matching))
      << kelv_errmsg(kelv_get_error());
  EXPECT_STREQ(abfd->xvec->name, "elf32-tradbigmips");
  EXPECT_EQ(matching, nullptr);
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Targets, UnrecognisedFiles) {
  std::vector<unsigned char> truncated = elf32_header(false);
  // An ELF32 header has 52 bytes, so 20 leave its 16 identification bytes intact but cut off most
  // of the fields behind them.
  truncated.resize(20);
  const std::pair<const char *, std::vector<unsigned char>> files[] = {
      {"text", std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty", {}},
      {"truncated", truncated},
  };
  for (const auto &[name, bytes] : files) {
    const std::string &path = write_file(name, bytes);
    kelv *abfd = kelv_openr(path.c_str(), nullptr);
    const kelv_target *entry = abfd->xvec;
    EXPECT_FALSE(kelv_check_format(abfd, kelv_object)) << name;
    EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized) << name;
    EXPECT_STREQ(kelv_errmsg(kelv_get_error()), "File format not recognized");
    // A failed check must hand the descriptor back as it was, with the vector it had on entry and
    // the format still unknown.
    EXPECT_EQ(abfd->xvec, entry);
    EXPECT_EQ(abfd->format, kelv_unknown);
    EXPECT_TRUE(kelv_close(abfd));
  }

  // A named target that rejects the file falls back to the search.
  const std::string &el = write_file("el", elf32_header(false));
  kelv *abfd = kelv_openr(el.c_str(), "srec");
  ASSERT_TRUE(kelv_check_format(abfd, kelv_object));
  EXPECT_STREQ(abfd->xvec->name, "elf32-tradlittlemips");
  EXPECT_TRUE(kelv_close(abfd));

  // An archive probe under the binary target stops at once.
  abfd = kelv_openr(el.c_str(), "binary");
  EXPECT_FALSE(kelv_check_format(abfd, kelv_archive));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized);
  EXPECT_EQ(abfd->xvec, &binary_vec);
  EXPECT_TRUE(kelv_close(abfd));

  // Recognition needs a readable descriptor.
  kelv *w = kelv_openw((dir_ + "/out").c_str(), "binary");
  EXPECT_FALSE(kelv_check_format(w, kelv_object));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  EXPECT_TRUE(kelv_close_all_done(w));
}

// ---------------------------------------------------------------------------
// Recognition rules, with a list of test vectors.
// ---------------------------------------------------------------------------

// Test recognisers read the file's first byte and answer from a table kept
// per vector name.
struct Answer {
  char accept_byte;          // accept when the first byte is this
  kelv_error_type reject;    // error left on rejection
};
// Entry i belongs to vecs_[i], so a test changes answers[3] to alter vec3. The key is the vector's
// address, which is good while the fixture lives.
std::vector<std::pair<const kelv_target *, Answer>> answers;
std::vector<std::string> probed;

// Stands in for a format reader. It finds its entry through abfd->xvec, so the library has to
// install each candidate before calling. It reads one byte from the current position, which works
// for several vectors in turn only if the file is rewound between calls. A match returns the
// vector; a mismatch leaves the entry's error, which decides whether the search sees a plain miss,
// a partial match or a reason to stop.
const kelv_target *probe(kelv *abfd) {
  probed.emplace_back(abfd->xvec->name);
  char c = 0;
  if (kelv_bread(&c, 1, abfd) != 1) return nullptr;
  for (auto &[vec, a] : answers)
    if (vec == abfd->xvec) {
      if (c == a.accept_byte) return vec;
      kelv_set_error(a.reject);
      return nullptr;
    }
  return nullptr;
}

class Recognition : public Targets {
 protected:
  void SetUp() override {
    Targets::SetUp();
    for (int i = 0; i < 4; ++i) {
      names_[i] = "vec" + std::to_string(i);
      vecs_[i] = test_vector(names_[i].c_str());
      vecs_[i]._kelv_check_format[kelv_object] = probe;
    }
    // A file starting with 'a' is accepted by vec1 and vec3. vec0 wants 'd'; vec2 wants 'x' and
    // rejects other bytes with wrong_object_format, which the search counts as a partial match.
    answers = {{&vecs_[0], {'d', kelv_error_wrong_format}},
               {&vecs_[1], {'a', kelv_error_wrong_format}},
               {&vecs_[2], {'x', kelv_error_wrong_object_format}},
               {&vecs_[3], {'a', kelv_error_wrong_format}}};
    // Probing follows this order, not the numbers in the names. kelv_target_vector points into
    // list_, so the list must keep its null end and must not be resized while a test runs.
    list_ = {&vecs_[1], &vecs_[2], &binary_vec, &vecs_[0], &vecs_[3], nullptr};
    kelv_target_vector = list_.data();
    kelv_default_vector[0] = &vecs_[0];
    probed.clear();
  }
  kelv *open(const std::string &contents, const char *target = nullptr) {
    // The counter gives each file a new name, so one test can open several. Without a target the
    // descriptor starts on the default, vec0.
    const std::string &path = write_file("f" + std::to_string(n_++), contents);
    return kelv_openr(path.c_str(), target);
  }
  std::string names_[4];
  kelv_target vecs_[4];
  std::vector<const kelv_target *> list_;
  int n_ = 0;
};

TEST_F(Recognition, AmbiguousMatchesAreListedInOrder) {
  kelv *abfd = open("a");
  char **matching = nullptr;
  EXPECT_FALSE(kelv_check_format_matches(abfd, kelv_object, &matching));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_ambiguously_recognized);
  EXPECT_STREQ(kelv_errmsg(kelv_get_error()), "File format is ambiguous");
  ASSERT_NE(matching, nullptr);
  // vec2's partial match is left out of the list, since full matches take precedence over it.
  EXPECT_STREQ(matching[0], "vec1");
  EXPECT_STREQ(matching[1], "vec3");
  EXPECT_EQ(matching[2], nullptr);
  free(matching);
  // The binary vector is never tried unless named.
  EXPECT_EQ(probed, (std::vector<std::string>{"vec1", "vec2", "vec0", "vec3"}));
  EXPECT_EQ(abfd->format, kelv_unknown);
  EXPECT_EQ(abfd->xvec, &vecs_[0]);  // the vector on entry
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Recognition, DefaultVectorWinsAtOnce) {
  answers[0].second.accept_byte = 'a';  // the default accepts too
  kelv *abfd = open("a");
  abfd->target_defaulted = true;
  char **matching = nullptr;
  EXPECT_TRUE(kelv_check_format_matches(abfd, kelv_object, &matching));
  // vec1 accepts the file too and was asked earlier, but a match by the default vector outranks
  // it, and nothing is reported as ambiguous.
  EXPECT_EQ(abfd->xvec, &vecs_[0]);
  EXPECT_EQ(matching, nullptr);
  EXPECT_EQ(probed, (std::vector<std::string>{"vec1", "vec2", "vec0"}));  // vec3 never asked
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Recognition, SingleMatchAndPartialMatches) {
  answers[3].second.accept_byte = 'x';  // only vec1 accepts 'a'
  kelv *abfd = open("a");
  EXPECT_TRUE(kelv_check_format(abfd, kelv_object));
  EXPECT_EQ(abfd->xvec, &vecs_[1]);
  EXPECT_TRUE(kelv_close(abfd));

  // Nobody accepts 'b'; vec2 sees the right format with the wrong contents.
  abfd = open("b");
  // With no full match, a single partial one is taken as the answer, so the call succeeds although
  // vec2 rejected the file.
  EXPECT_TRUE(kelv_check_format(abfd, kelv_object));
  EXPECT_EQ(abfd->xvec, &vecs_[2]);
  EXPECT_TRUE(kelv_close(abfd));

  // Two partial matches are ambiguous.
  answers[3].second.reject = kelv_error_file_ambiguously_recognized;
  abfd = open("b");
  char **matching = nullptr;
  EXPECT_FALSE(kelv_check_format_matches(abfd, kelv_object, &matching));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_ambiguously_recognized);
  ASSERT_NE(matching, nullptr);
  EXPECT_STREQ(matching[0], "vec2");
  EXPECT_STREQ(matching[1], "vec3");
  EXPECT_EQ(matching[2], nullptr);
  free(matching);
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Recognition, OtherErrorsEndRecognition) {
  // wrong_format lets the search go on to the next vector. Lack of memory is no verdict on the
  // file, so the search stops at vec1, the first in the list, and passes the error on.
  answers[1].second.reject = kelv_error_no_memory;
  kelv *abfd = open("z");
  EXPECT_FALSE(kelv_check_format(abfd, kelv_object));
  EXPECT_EQ(kelv_get_error(), kelv_error_no_memory);
  EXPECT_EQ(probed, std::vector<std::string>{"vec1"});
  EXPECT_EQ(abfd->format, kelv_unknown);
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Recognition, NamedTargetIsTriedFirstAndAlone) {
  answers[3].second.accept_byte = 'q';
  kelv *abfd = open("q", "mipsel-unknown-linux");  // pattern: the library's own vector
  EXPECT_FALSE(abfd->target_defaulted);
  // A named vector that rejects leads to the search, which finds vec3.
  EXPECT_TRUE(kelv_check_format(abfd, kelv_object));
  EXPECT_EQ(abfd->xvec, &vecs_[3]);
  EXPECT_TRUE(kelv_close(abfd));
}

}  // namespace
