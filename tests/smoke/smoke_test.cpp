#include <gtest/gtest.h>
#include <fstream>
#include <string>

// The MIPS fixtures exist and start with the ELF magic.
TEST(Fixtures, BuiltAsElf) {
  for (const char *name : {"fixture_el", "fixture_eb", "fixture_el_o.o", "fixture_64_o.o"}) {
    std::ifstream f(std::string(TEST_BINARY_DIR) + "/programs/" + name, std::ios::binary);
    ASSERT_TRUE(f) << name;
    char magic[4] = {};
    f.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "\177ELF") << name;
  }
}
