// Descriptor utilities: thousands separators and display names.
#include <gtest/gtest.h>

#include <cstring>

#include "sim-main.h"

TEST(SimAddCommas, GroupsDigitsAndEndsBeforeTheLastByte) {
  struct row {
    unsigned long value;
    const char *text;
  };
  const row rows[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                      {4294967295UL, "4,294,967,295"}};
  for (const row &r : rows) {
    char buf[20];
    memset(buf, 'x', sizeof buf);
    char *s = sim_add_commas(buf, sizeof buf, r.value);
    EXPECT_STREQ(s, r.text) << r.value;
    // The terminator sits at size - 2; the last byte is never written.
    EXPECT_EQ(s + strlen(s), buf + sizeof buf - 2);
    EXPECT_EQ(buf[sizeof buf - 1], 'x');
  }
}

TEST(DisplayNames, MapsAccessMasksAndTransfers) {
  EXPECT_STREQ(map_to_str(0), "read");
  EXPECT_STREQ(map_to_str(3), "io");
  EXPECT_STREQ(map_to_str(7), "(7)");
  EXPECT_STREQ(access_to_str(0), "invalid");
  EXPECT_STREQ(access_to_str(13), "read_exec_io");
  EXPECT_STREQ(access_to_str(16), "(16)");
  EXPECT_STREQ(transfer_to_str(1), "write");
  EXPECT_STREQ(transfer_to_str(2), "(error)");
}
