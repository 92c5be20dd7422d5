// The link hash table and the adding of symbols: the action table's main
// roads, commons, warnings and indirect loops, and archive member selection.
#include <gtest/gtest.h>

#include "syms_util.h"

namespace {

// Feeds symbols one at a time, and at the end a whole archive, into the generic link hash table,
// then checks the state of the entries and which callbacks were called. The callbacks append a
// line of text to this log, which all tests share; constructing a Link empties it, so a test must
// create its Link before it causes any events. Every callback returns true, so a report does not
// stop the adding of symbols.
std::vector<std::string> events;

bool cb_add_archive_element(kelv_link_info *, kelv *m, const char *name) {
  events.push_back(std::string("add ") + m->filename + " for " + name);
  return true;
}
bool cb_multiple_definition(kelv_link_info *, const char *name, kelv *, asection *, kelv_vma, kelv *,
                            asection *, kelv_vma) {
  events.push_back(std::string("multiple definition ") + name);
  return true;
}
// The old type is logged as its enumerator's number, so a common that meets a defined symbol reads
// "over 3".
bool cb_multiple_common(kelv_link_info *, const char *name, kelv *, kelv_link_hash_type old_type,
                        kelv_vma, kelv *, kelv_link_hash_type, kelv_vma) {
  events.push_back(std::string("multiple common ") + name + " over " + std::to_string(old_type));
  return true;
}
// This callback and the other silent ones only fill their slots in the table; calls to them leave
// no trace in events.
bool cb_add_to_set(kelv_link_info *, kelv_link_hash_entry *, kelv_reloc_code_real_type, kelv *,
                   asection *, kelv_vma) {
  return true;
}
bool cb_constructor(kelv_link_info *, bool, const char *, kelv *, asection *, kelv_vma) { return true; }
bool cb_warning(kelv_link_info *, const char *text, const char *name, kelv *, asection *, kelv_vma) {
  events.push_back(std::string("warning ") + name + ": " + text);
  return true;
}
bool cb_undefined(kelv_link_info *, const char *, kelv *, asection *, kelv_vma, bool) { return true; }
bool cb_overflow(kelv_link_info *, const char *, const char *, kelv_vma, kelv *, asection *, kelv_vma) {
  return true;
}
bool cb_dangerous(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) { return true; }
bool cb_unattached(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) { return true; }
bool cb_notice(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) { return true; }

// The initializers are positional and must follow the member order of kelv_link_callbacks. The
// compiler would not notice cb_dangerous, cb_unattached and cb_notice being swapped, because their
// signatures are the same.
const kelv_link_callbacks callbacks = {
    cb_add_archive_element, cb_multiple_definition, cb_multiple_common, cb_add_to_set,
    cb_constructor, cb_warning, cb_undefined, cb_overflow, cb_dangerous, cb_unattached, cb_notice,
    nullptr};

// The descriptor is declared first because creating the hash table needs it. The destructor body
// frees the table before the members are destroyed, so the descriptor outlives it.
struct Link {
  KelvPtr abfd = open_object(program_path("fixture_el_o.o"));
  kelv_link_info info{};
  Link() {
    events.clear();
    info.callbacks = &callbacks;
    info.hash = _kelv_generic_link_hash_table_create(abfd.get());
  }
  ~Link() { _kelv_generic_link_hash_table_free(info.hash); }
  // Returns the table entry for the name. Adding the same name again changes that entry in place,
  // so tests keep the first pointer and look at it after later calls. The string is the warning
  // text or the target name of an indirect symbol.
  kelv_link_hash_entry *add(const char *name, flagword flags, asection *sec, kelv_vma value,
                            const char *string = nullptr) {
    kelv_link_hash_entry *h = nullptr;
    EXPECT_TRUE(_kelv_generic_link_add_one_symbol(&info, abfd.get(), name, flags, sec, value,
                                                  string, true, false, &h));
    return h;
  }
  kelv_link_hash_entry *find(const char *name) {
    return kelv_link_hash_lookup(info.hash, name, false, false, false);
  }
};

TEST(LinkAdd, ReferenceThenDefinition) {
  Link l;
  ASSERT_NE(l.abfd, nullptr);
  asection *text = kelv_get_section_by_name(l.abfd.get(), ".text");
  kelv_link_hash_entry *h = l.add("f", 0, &kelv_und_section, 0);
  EXPECT_EQ(h->type, kelv_link_hash_undefined);
  EXPECT_EQ(l.info.hash->undefs, h);
  l.add("f", KELV_SYM_GLOBAL, text, 0x40);
  EXPECT_EQ(h->type, kelv_link_hash_defined);
  EXPECT_EQ(h->u.def.value, 0x40u);
  // A second definition is reported; equal absolute ones are not.
  l.add("f", KELV_SYM_GLOBAL, text, 0x44);
  // The second 5 repeats the first and is accepted silently; only the 6 conflicts, so "a" is
  // logged once.
  l.add("a", KELV_SYM_GLOBAL, &kelv_abs_section, 5);
  l.add("a", KELV_SYM_GLOBAL, &kelv_abs_section, 5);
  l.add("a", KELV_SYM_GLOBAL, &kelv_abs_section, 6);
  EXPECT_EQ(events, (std::vector<std::string>{"multiple definition f", "multiple definition a"}));
  // A weak reference alone stays off the undefined list.
  kelv_link_hash_entry *w = l.add("w", KELV_SYM_WEAK, &kelv_und_section, 0);
  EXPECT_EQ(w->type, kelv_link_hash_undefweak);
  // A null next is not enough to show that the entry is off the list, since the last entry has one
  // too; the tail check below rules that out.
  EXPECT_EQ(w->next, nullptr);
  EXPECT_NE(l.info.hash->undefs_tail, w);
}

TEST(LinkAdd, CommonsGrowAndKeepDefinitions) {
  Link l;
  ASSERT_NE(l.abfd, nullptr);
  // For a common symbol the value is its size. The alignment power follows from it: 8 gives 3 and
  // 16 gives 4, while 64 would give 6 but stays at 4.
  kelv_link_hash_entry *c = l.add("c", KELV_SYM_GLOBAL, &kelv_com_section, 8);
  EXPECT_EQ(c->type, kelv_link_hash_common);
  EXPECT_EQ(c->u.c.p->alignment_power, 3u);
  EXPECT_STREQ(c->u.c.p->section->name, "COMMON");
  EXPECT_EQ(c->u.c.p->section->flags, KELV_SEC_ALLOC);
  l.add("c", KELV_SYM_GLOBAL, &kelv_com_section, 16);
  EXPECT_EQ(c->u.c.size, 16u);
  EXPECT_EQ(c->u.c.p->alignment_power, 4u);
  l.add("c", KELV_SYM_GLOBAL, &kelv_com_section, 64);
  EXPECT_EQ(c->u.c.size, 64u);
  EXPECT_EQ(c->u.c.p->alignment_power, 4u);  // capped
  asection *data = kelv_get_section_by_name(l.abfd.get(), ".data");
  kelv_link_hash_entry *d = l.add("d", KELV_SYM_GLOBAL, data, 0);
  // A common symbol does not replace an existing definition: the entry stays defined and the clash
  // is only reported.
  l.add("d", KELV_SYM_GLOBAL, &kelv_com_section, 4);
  EXPECT_EQ(d->type, kelv_link_hash_defined);
  EXPECT_EQ(events.back(), "multiple common d over 3");
}

TEST(LinkAdd, WarningsAndIndirectLoops) {
  Link l;
  ASSERT_NE(l.abfd, nullptr);
  // Nothing has referred to the name yet, so the text is stored with the entry and is reported at
  // the first reference.
  l.add("text", KELV_SYM_WARNING, &kelv_und_section, 0, "do not use");
  EXPECT_TRUE(events.empty());
  l.add("text", 0, &kelv_und_section, 0);
  l.add("text", 0, &kelv_und_section, 0);  // given once
  EXPECT_EQ(events, (std::vector<std::string>{"warning text: do not use"}));

  CapturedMessages cap;
  l.add("x", KELV_SYM_INDIRECT, &kelv_ind_section, 0, "y");
  kelv_link_hash_entry *h = nullptr;
  // x already points to y, so pointing y to x would close the circle. This calls the function
  // directly because Link::add expects success.
  EXPECT_FALSE(_kelv_generic_link_add_one_symbol(&l.info, l.abfd.get(), "y", KELV_SYM_INDIRECT,
                                                 &kelv_ind_section, 0, "x", true, false, &h));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  ASSERT_EQ(cap.messages().size(), 1u);
  EXPECT_NE(cap.messages()[0].find("is a loop"), std::string::npos);
}

// An undefined reference pulls the member that the map names for it, once.
TEST(LinkArchive, MemberSelection) {
  Link l;
  ASSERT_NE(l.abfd, nullptr);
  KelvPtr ar(kelv_openr(keep_path(syms_path("kelv_syms_gnu.a")), nullptr));
  ASSERT_TRUE(ar && kelv_check_format(ar.get(), kelv_archive));
  // Both names must be undefined before the archive is searched, since undefined entries decide
  // which members are taken.
  l.add("sum", 0, &kelv_und_section, 0);
  l.add("nowhere", 0, &kelv_und_section, 0);
  ASSERT_TRUE(_kelv_generic_link_add_symbols(ar.get(), &l.info));
  // The single event shows both halves: sum takes its member once, and nowhere, which no member
  // defines, takes none.
  EXPECT_EQ(events,
            (std::vector<std::string>{"add a_member_with_a_long_name.o for sum"}));
  EXPECT_EQ(l.find("sum")->type, kelv_link_hash_defined);
  EXPECT_EQ(l.find("nowhere")->type, kelv_link_hash_undefined);
  // The next member is fetched before the current one is closed, because the current one marks the
  // position in the archive. The archive itself stays open until the walk is over.
  for (kelv *m = kelv_openr_next_archived_file(ar.get(), nullptr); m != nullptr;) {
    kelv *next = kelv_openr_next_archived_file(ar.get(), m);
    kelv_close(m);
    m = next;
  }
}

}  // namespace
