// ALU trace lines of records that get a result without inputs: the label is
// that of the record's category, which only an input recorder sets (MFC0
// opens its record without values for that reason); a record that never had
// inputs prints the category 0 as "?0?".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command.h"
#include "common/run_mipsim.h"

namespace {

TEST(AluRecords, ResultWithoutInputs) {
  run_result r = run("user_texts_results", {"--trace-alu"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string results = std::string(34, ' ') + ":: ";  // " ::" in 36 columns
  const std::vector<std::string> expected = {
      "alu:      mips.opdl:467  0x80020030 addiu r8, r0, 7        - 0x00000000 0x00000007"
      "            :: 0x00000007",
      "?0? mips.opdl:2271 0x80020034 movz r9, r8, r0        -" + results + "0x00000007",
      "alu:      mips.opdl:5080 0x80020038 mfc0 r10, r12 # 0      -" + results + "0x00400004",
      "?0? mips.opdl:4352 0x80020044 mfc1 r11, f2           -" + results + "0x00000007",
      "?0? mips.opdl:3830 0x80020048 c.eq.s f2, f2          -" + results + "0x00800000",
      "alu:      mips.opdl:467  0x8002004c addiu r4, r0, 0        - 0x00000000 0x00000000"
      "            :: 0x00000000",
  };
  std::string want;
  for (const std::string &line : expected) want += line + "\n";
  EXPECT_EQ(r.err, want);
}

}  // namespace
