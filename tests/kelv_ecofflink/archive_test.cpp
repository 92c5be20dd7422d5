// Adding an ECOFF archive to a link: the link's undefined symbols are
// looked up in the archive's hashed map, and the members that define them
// are pulled in, also for symbols that pulled-in members leave undefined.
#include <utility>

#include "link_fixture.h"

namespace {

using ecoff_fixture::Image;
using ecoff_fixture::Symbol;
using ecoff_fixture::with_data;

std::vector<std::pair<std::string, std::string>> *pulled;

bool cb_add_archive_element(kelv_link_info *, kelv *member, const char *name) {
  pulled->emplace_back(member->filename, name);
  return true;
}

enum : unsigned { stGlobal_ = 1, stProc_ = 6, scText_ = 1, scUndefined_ = 6, scCommon_ = 17 };

class EcoffArchiveLink : public KelvTest {
 protected:
  void SetUp() override {
    KelvTest::SetUp();
    pulled_.clear();
    pulled = &pulled_;
    callbacks_.add_archive_element = cb_add_archive_element;
    info_.callbacks = &callbacks_;
  }
  void TearDown() override {
    if (info_.hash != nullptr) kelv_link_hash_table_free(out_.get(), info_.hash);
    info_.hash = nullptr;
    archive_.reset();
    input_.reset();
    out_.reset();
    KelvTest::TearDown();
  }

  const std::string &object(const std::string &name, std::vector<Symbol> externals) {
    Image img;
    img.big = big_;
    img.sections = {with_data(".text", 0x1000, 0x20, std::vector<uint8_t>(0x20, 0))};
    img.symbols = true;
    img.externals = std::move(externals);
    return write_file(name, ecoff_fixture::build(img));
  }

  // c.o defines a symbol the link has only as common; b.o, pulled in for
  // func, needs deep, which d.o, earlier in the archive, defines.
  std::string write_archive() {
    std::vector<std::string> paths = {
        object("c.o", {{"blk", 0x1000, stGlobal_, scText_}, {"other", 0x1004, stProc_, scText_}}),
        object("d.o", {{"deep", 0x1000, stProc_, scText_}}),
        object("b.o", {{"func", 0x1000, stProc_, scText_}, {"deep", 0, stGlobal_, scUndefined_}}),
    };
    const std::string &out = path("lib.a");
    std::vector<kelv *> members;
    for (const std::string &p : paths) members.push_back(kelv_openr(p.c_str(), nullptr));
    kelv *arch = kelv_openw(out.c_str(), vector());
    EXPECT_TRUE(kelv_set_format(arch, kelv_archive));
    arch->has_armap = true;
    for (std::size_t i = 0; i + 1 < members.size(); i++) members[i]->next = members[i + 1];
    kelv_set_archive_head(arch, members.front());
    EXPECT_TRUE(kelv_close(arch)) << kelv_errmsg(kelv_get_error());
    for (kelv *m : members) kelv_close(m);
    return read_text(out);
  }

  // Adds a.o (start, needing func, with blk common), then the archive.
  bool link(const std::string &archive_path) {
    input_ = open_object(object("a.o", {{"start", 0x1000, stProc_, scText_},
                                        {"func", 0, stGlobal_, scUndefined_},
                                        {"blk", 16, stGlobal_, scCommon_}}));
    EXPECT_NE(input_, nullptr);
    // The output only owns the link hash table: a second reading of a.o.
    out_ = open_object(last_path());
    info_.hash = kelv_link_hash_table_create(out_.get());
    EXPECT_NE(info_.hash, nullptr);
    EXPECT_TRUE(kelv_link_add_symbols(input_.get(), &info_));
    archive_.reset(kelv_openr(keep_path(archive_path), nullptr));
    EXPECT_TRUE(kelv_check_format(archive_.get(), kelv_archive));
    EXPECT_STREQ(archive_->xvec->name, vector());
    return kelv_link_add_symbols(archive_.get(), &info_);
  }

  kelv_link_hash_entry *lookup(const char *name) {
    return kelv_link_hash_lookup(info_.hash, name, false, false, true);
  }

  const char *vector() const { return big_ ? "ecoff-bigmips" : "ecoff-littlemips"; }

  bool big_ = false;
  std::vector<std::pair<std::string, std::string>> pulled_;
  kelv_link_callbacks callbacks_{};
  kelv_link_info info_{};
  KelvPtr out_, input_;
  ArchivePtr archive_;
};

TEST_F(EcoffArchiveLink, PullsTheMembersThatDefineUndefinedSymbols) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    TearDown();
    SetUp();
    big_ = big;
    write_archive();
    ASSERT_TRUE(link(last_path())) << kelv_errmsg(kelv_get_error());
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(pulled_, (std::vector<P>{{"b.o", "func"}, {"d.o", "deep"}}));
    for (const char *name : {"func", "deep"}) {
      kelv_link_hash_entry *h = lookup(name);
      ASSERT_NE(h, nullptr) << name;
      EXPECT_EQ(h->type, kelv_link_hash_defined) << name;
    }
    // Only common in the link: c.o stays out.
    ASSERT_NE(lookup("blk"), nullptr);
    EXPECT_EQ(lookup("blk")->type, kelv_link_hash_common);
    EXPECT_EQ(lookup("other"), nullptr);
  }
}

// A slot count that is no power of two cannot be hashed into: the link
// refuses the map instead of reading slots that are not there.
TEST_F(EcoffArchiveLink, MapWithoutAPowerOfTwoOfSlotsIsABadValue) {
  std::string bytes = write_archive();
  ASSERT_EQ(bytes.substr(8, 16), "__________ELEL_ ");
  for (uint32_t slots : {0u, 5u}) {
    SCOPED_TRACE(slots);
    TearDown();
    SetUp();
    std::string b = bytes;
    for (int i = 0; i < 4; ++i) b[68 + i] = static_cast<char>(slots >> (8 * i));
    const std::string &p = write_file("bad.a", std::vector<uint8_t>(b.begin(), b.end()));
    EXPECT_FALSE(link(p));
    EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    EXPECT_TRUE(pulled_.empty());
  }
}

}  // namespace
