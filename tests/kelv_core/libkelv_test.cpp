/*
 * These tests cover the library's basic helpers: byte order access, bit fields, allocation
 * wrappers, the functions that fill unused target slots, and generic defaults for labels,
 * endianness and section contents. Most call a helper directly, with target vectors and
 * descriptors built on the stack that have only the needed fields set. Where a helper reports
 * failure through the library's error code, the code is often reset first, so that the value read
 * afterwards comes from the call under test. Cases that end the process run as exit tests, and
 * printed warnings are captured from stderr.
 */
#include "kelv_test_util.h"
#include "image/text-formats.h"

#include <array>

namespace {

class Defaults : public KelvTest {};

TEST_F(Defaults, ByteOrderExamplesAndRoundTrips) {
  const unsigned char fffe[] = {0xff, 0xfe};
  // Read high byte first, the bytes give 0xfffe, which is -2 as a signed 16-bit value; low byte
  // first they give 0xfeff, which is -257.
  EXPECT_EQ(kelv_getb_signed_16(fffe), -2);
  EXPECT_EQ(kelv_getl16(fffe), 0xfeffu);
  EXPECT_EQ(kelv_getb16(fffe), 0xfffeu);
  EXPECT_EQ(kelv_getl_signed_16(fffe), static_cast<int16_t>(0xfeff));

  unsigned char b8[8];
  kelv_putl64(0x0102030405060708ull, b8);
  EXPECT_EQ(std::vector<unsigned char>(b8, b8 + 8),
            (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
  kelv_putb64(0x0102030405060708ull, b8);
  EXPECT_EQ(std::vector<unsigned char>(b8, b8 + 8),
            (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));

  // Every width and order, at an odd address, with the top bit set and clear.
  struct Width {
    // One row holds the big and little endian functions of a width: unsigned reads, sign-extending
    // reads, and writes.
    int bytes;
    kelv_vma (*getb)(const void *), (*getl)(const void *);
    kelv_signed_vma (*getsb)(const void *), (*getsl)(const void *);
    void (*putb)(kelv_vma, void *), (*putl)(kelv_vma, void *);
  };
  const Width widths[] = {
      {2, kelv_getb16, kelv_getl16, kelv_getb_signed_16, kelv_getl_signed_16, kelv_putb16,
       kelv_putl16},
      {4, kelv_getb32, kelv_getl32, kelv_getb_signed_32, kelv_getl_signed_32, kelv_putb32,
       kelv_putl32},
      {8, kelv_getb64, kelv_getl64, kelv_getb_signed_64, kelv_getl_signed_64, kelv_putb64,
       kelv_putl64},
  };
  for (const Width &w : widths) {
    // Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined. For two
    // bytes the mask is 0xffff.
    const kelv_vma mask = w.bytes == 8 ? ~kelv_vma{0} : (kelv_vma{1} << (8 * w.bytes)) - 1;
    for (kelv_vma v : {0x0123456789abcdefull, 0xfedcba9876543210ull, 0ull, ~0ull, 0x80ull}) {
      // The buffer is aligned to 8, so p is sure to be odd. The bytes on either side of the field
      // stay zero and show any write outside it.
      alignas(8) unsigned char buf[16] = {};
      unsigned char *p = buf + 1;
      kelv_vma expected = v & mask;
      kelv_signed_vma sexpected = static_cast<kelv_signed_vma>(expected);
      // A narrow value with its top bit set is extended by filling the bits above the mask. At two
      // bytes 0x0123456789abcdef is cut to 0xcdef, and the signed read must give
      // 0xffffffffffffcdef. At eight bytes the cast alone is enough.
      if (w.bytes < 8 && (expected >> (8 * w.bytes - 1)) != 0)
        sexpected = static_cast<kelv_signed_vma>(expected | ~mask);
      w.putb(v, p);
      EXPECT_EQ(w.getb(p), expected) << w.bytes;
      EXPECT_EQ(w.getsb(p), sexpected) << w.bytes;
      // This looks at the byte itself, since a read and a write that shared the same wrong order
      // would still agree. For 0xcdef the first byte is 0xcd here and 0xef in the little endian
      // case below.
      EXPECT_EQ(p[0], (expected >> (8 * (w.bytes - 1))) & 0xff);
      w.putl(v, p);
      EXPECT_EQ(w.getl(p), expected) << w.bytes;
      EXPECT_EQ(w.getsl(p), sexpected) << w.bytes;
      EXPECT_EQ(p[0], expected & 0xff);
      EXPECT_EQ(buf[0], 0);
      EXPECT_EQ(buf[1 + w.bytes], 0);  // nothing written past the field
    }
  }
}

TEST_F(Defaults, BitsAndLog2) {
  const unsigned char b[] = {0x01, 0x02, 0x03};
  // The first two bytes are 0x0102, or 258, with the high byte first, and 0x0201, or 513, with the
  // low byte first.
  EXPECT_EQ(kelv_get_bits(b, 16, true), 258u);
  EXPECT_EQ(kelv_get_bits(b, 16, false), 513u);
  EXPECT_EQ(kelv_get_bits(b, 24, true), 0x010203u);
  unsigned char out[3] = {};
  kelv_put_bits(0x0a0b0c, out, 24, true);
  EXPECT_EQ(out[0], 0x0a);
  EXPECT_EQ(out[2], 0x0c);
  kelv_put_bits(0x0a0b0c, out, 24, false);
  EXPECT_EQ(out[0], 0x0c);
  // The width is in bits, and 12 is not a whole number of bytes, so both functions end the process
  // with status 1.
  EXPECT_EXIT(kelv_get_bits(b, 12, true), testing::ExitedWithCode(1),
              "libkelv line 682 in kelv_get_bits");
  EXPECT_EXIT(kelv_put_bits(0, out, 12, true), testing::ExitedWithCode(1),
              "libkelv line 662 in kelv_put_bits");

  // The logarithm is rounded down, so 3 gives 1, and 0 gives 0 rather than an error.
  const std::pair<kelv_vma, unsigned> logs[] = {
      {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1ull << 63, 63}, {~0ull, 63}};
  for (auto [x, l] : logs) EXPECT_EQ(kelv_log2(x), l) << x;
}

TEST_F(Defaults, AllocationWrappers) {
  EXPECT_EQ(kelv_malloc(kelv_size_type{1} << 32), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_no_memory);
  // Cleared so that the no_memory checked after the failed realloc cannot be left over from the
  // malloc above.
  kelv_set_error(kelv_error_no_error);
  void *p = kelv_realloc(nullptr, 10);
  ASSERT_NE(p, nullptr);
  // The result is not assigned to p: a refused request returns null but leaves the old block
  // valid, and the next call resizes that block.
  EXPECT_EQ(kelv_realloc(p, kelv_size_type{1} << 40), nullptr);  // old block kept
  EXPECT_EQ(kelv_get_error(), kelv_error_no_memory);
  p = kelv_realloc(p, 100);
  free(p);
  auto *z = static_cast<unsigned char *>(kelv_zmalloc(64));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(z[i], 0);
  free(z);
}

TEST_F(Defaults, SlotFillers) {
  kelv_set_error(kelv_error_no_error);
  // The fillers are assigned to pointers of different signatures, as they must fit whichever slot
  // they fill. kelv_true leaves the error alone, while the ones that fail or return nothing useful
  // set it.
  bool (*f)(kelv *, asection *) = kelv_true;
  EXPECT_TRUE(f(nullptr, nullptr));
  EXPECT_EQ(kelv_get_error(), kelv_error_no_error);
  long (*n1)(kelv *) = _kelv_n1;
  EXPECT_EQ(n1(nullptr), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  kelv_set_error(kelv_error_no_error);
  asymbol *(*np)(kelv *) = kelv_nullvoidptr;
  EXPECT_EQ(np(nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  bool (*fl)(kelv *) = kelv_false;
  kelv_set_error(kelv_error_no_error);
  EXPECT_FALSE(fl(nullptr));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  EXPECT_EQ(_kelv_dummy_target(nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);
  // No reset is needed here: the error is still wrong_format from the call before, so
  // invalid_operation can only come from this one.
  EXPECT_EQ(_kelv_nocore_core_file_failing_signal(nullptr), 0);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

TEST_F(Defaults, LocalLabelAndEndianMatch) {
  // The local label prefix depends on the target's leading character: "L" when symbols start with
  // an underscore, ".L" for the plain vector. Each descriptor must refuse the other's prefix.
  kelv_target underscore = test_vector("u");
  underscore.symbol_leading_char = '_';
  kelv_target plain = test_vector("p");
  kelv a{}, b{};
  a.xvec = &underscore;
  b.xvec = &plain;
  EXPECT_TRUE(kelv_generic_is_local_label_name(&a, "L12"));
  EXPECT_FALSE(kelv_generic_is_local_label_name(&a, ".L12"));
  EXPECT_TRUE(kelv_generic_is_local_label_name(&b, ".L12"));
  EXPECT_FALSE(kelv_generic_is_local_label_name(&b, "L12"));

  // test_vector makes big endian targets, so only the little one needs its byte order changed.
  kelv_target big = test_vector("big"), little = test_vector("little");
  little.byteorder = KELV_ENDIAN_LITTLE;
  kelv in{}, out{};
  in.xvec = &big;
  in.filename = "in.o";
  out.xvec = &little;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(_kelv_generic_verify_endian_match(&in, &out));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KELV: in.o: compiled for a big endian system and target is little endian\n");
  EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);
  in.xvec = &little;
  out.xvec = &big;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(_kelv_generic_verify_endian_match(&in, &out));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("little endian system"), std::string::npos);
  // A binary output accepts the little endian input, and so does an output of the same order.
  out.xvec = &binary_vec;
  EXPECT_TRUE(_kelv_generic_verify_endian_match(&in, &out));
  out.xvec = &little;
  EXPECT_TRUE(_kelv_generic_verify_endian_match(&in, &out));
}

// __func__ passes this function's own name, which is the name the warning must print.
void deprecated_caller() { warn_deprecated("thing", "file.c", 12, __func__); }

TEST_F(Defaults, DeprecationWarningsOncePerFunction) {
  testing::internal::CaptureStderr();
  deprecated_caller();
  deprecated_caller();
  // Comparing the whole output shows that the second call printed nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Deprecated thing called at file.c line 12 in deprecated_caller\n");
}

TEST_F(Defaults, GenericContentsReader) {
  const std::string &path = write_file("f", std::string("0123456789"));
  kelv *abfd = kelv_openr(path.c_str(), "binary");
  asection sec{};
  sec.filepos = 2;
  sec._raw_size = 6;
  char buf[8] = {};
  // The section starts at file position 2, so offset 1 with count 4 reads positions 3 to 6. The
  // zeroed buffer supplies the terminator.
  EXPECT_TRUE(_kelv_generic_get_section_contents(abfd, &sec, buf, 1, 4));
  EXPECT_STREQ(buf, "3456");
  // An empty read succeeds even at an offset beyond the section's six bytes. The next call asks
  // for bytes 3 to 6 and fails, as the last valid offset is 5.
  EXPECT_TRUE(_kelv_generic_get_section_contents(abfd, &sec, buf, 100, 0));
  EXPECT_FALSE(_kelv_generic_get_section_contents(abfd, &sec, buf, 3, 4));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  sec._raw_size = 20;  // a size the file does not back
  // Offset 6 plus 8 is within the claimed 20 bytes, so the section check passes. The read starts
  // at file position 8, where only two of the ten bytes remain, and the error is truncation
  // instead.
  EXPECT_FALSE(_kelv_generic_get_section_contents(abfd, &sec, buf, 6, 8));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  EXPECT_TRUE(kelv_close(abfd));
}

}  // namespace
