// Data whose place depends on an edited input section, linked by kelv-link
// and by ld.lld from the same clang objects in both byte orders: a word
// that names a merged string through its section symbol, and the frame
// information of a shared object with the run-time relocations around it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "elf32_file.h"
#include "run_link.h"

namespace {

struct Inputs {
  const char *name;
  const char *merged_ref, *merged_user, *frames_a, *frames_b;
};

class TwinData : public ::testing::TestWithParam<Inputs> {
 protected:
  std::string link(const char *tool, const std::string &out, const std::string &args) {
    return run_link(dir_, tool, out, args);
  }
  TempDir dir_{"twin_data_test"};
};

// The word names "second" inside .rodata whichever input's copy of the
// string the merge kept: with the C file first, the assembly's section
// keeps nothing and its own offset is past the merged strings.
TEST_P(TwinData, SectionSymbolIntoMergedStrings) {
  const Inputs &in = GetParam();
  const std::string orders[] = {std::string(in.merged_user) + " " + in.merged_ref,
                                std::string(in.merged_ref) + " " + in.merged_user};
  int n = 0;
  for (const std::string &objs : orders) {
    for (const char *tool : {KELV_LINK, MIPS_LLD}) {
      SCOPED_TRACE(std::string(tool) + " " + objs);
      const Elf32 elf(link(tool, "merged" + std::to_string(n++), objs));
      const Section &data = elf.need(".data");
      ASSERT_GE(data.size, 4u);  // the word leads: the C file has no data
      const uint32_t target = elf.word(data, 0);
      const Section *holder = elf.holding(target);
      ASSERT_NE(holder, nullptr) << std::hex << target;
      EXPECT_EQ(holder->name, ".rodata");
      EXPECT_EQ(elf.string_at_addr(target), "second");
    }
  }
}

// The run-time relocations as "holder+offset target", the holder being the
// dynamic object symbol whose object holds the place; the null records
// are left out, and so are places in .eh_frame when drop_frames is set.
std::multiset<std::string> dynamic_relocations(const Elf32 &elf, bool drop_frames) {
  const Section &rel = elf.need(".rel.dyn");
  const Section &frames = elf.need(".eh_frame");
  std::multiset<std::string> out;
  for (uint32_t i = 0; i < rel.size / 8; ++i) {
    const uint32_t place = elf.word(rel, 2 * i), info = elf.word(rel, 2 * i + 1);
    if (place == 0 && info == 0) continue;
    if (drop_frames && place >= frames.addr && place - frames.addr < frames.size) continue;
    std::string holder = "?" + std::to_string(place);
    for (const Sym &s : elf.syms())
      if (s.type == 1 && s.shndx != 0 && place >= s.value && place < s.value + 4)
        holder = s.name + "+" + std::to_string(place - s.value);
    out.insert(holder + " " + ((info >> 8) == 0 ? "(local)" : elf.syms().at(info >> 8).name));
  }
  return out;
}

// The frame records as llvm-dwarfdump decodes them: the number of CIEs and
// the function each FDE starts at.
std::pair<int, std::set<std::string>> frames(const Elf32 &elf, const std::string &path) {
  int cies = 0;
  std::set<std::string> starts;
  for (const std::string &line : lines_of(run_command(std::string(LLVM_DWARFDUMP) + " --eh-frame '" + path + "'"))) {
    if (line.find(" CIE") != std::string::npos) ++cies;
    const size_t pc = line.find(" FDE ");
    if (pc == std::string::npos || line.find("pc=") == std::string::npos) continue;
    const uint32_t start = static_cast<uint32_t>(std::stoul(line.substr(line.find("pc=") + 3, 8), nullptr, 16));
    std::string name = "?" + std::to_string(start);
    for (const Sym &s : elf.syms())
      if (s.type == 2 && s.value == start) name = s.name;
    starts.insert(name);
  }
  return {cies, starts};
}

// kelv-link merges the two inputs' equal CIEs and makes the absolute FDE
// pointers pc-relative, so those places need no run-time relocation and
// get the null record; ld.lld (told to allow text relocations) keeps them
// absolute and relocates them. Every other relocation is the same, and
// both describe the same functions.
TEST_P(TwinData, FramesOfASharedObject) {
  const Inputs &in = GetParam();
  const std::string objs = std::string(in.frames_a) + " " + in.frames_b;
  const std::string kelv = link(KELV_LINK, "frames.so", "-shared " + objs);
  const std::string lld = link(MIPS_LLD, "frames_lld.so", "-shared -z notext " + objs);
  const Elf32 k(kelv), l(lld);
  const std::multiset<std::string> kelv_relocs = dynamic_relocations(k, false);
  EXPECT_EQ(kelv_relocs, dynamic_relocations(l, true));
  EXPECT_EQ(kelv_relocs, (std::multiset<std::string>{"counter_ref+0 counter_a"}));
  EXPECT_EQ(frames(k, kelv), frames(l, lld));
  EXPECT_EQ(frames(k, kelv).second, (std::set<std::string>{"frame_a", "frame_b"}));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwinData,
                         ::testing::Values(Inputs{"el", MERGED_REF_EL, MERGED_USER_EL, FRAMES_A_EL,
                                                  FRAMES_B_EL},
                                           Inputs{"eb", MERGED_REF_EB, MERGED_USER_EB, FRAMES_A_EB,
                                                  FRAMES_B_EB}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
