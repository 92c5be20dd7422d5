// Target vectors of the recognition list whose formats are not read yet:
// ECOFF, S-records, symbol S-records, Tektronix hex, raw binary and Intel
// hex. They carry their names, byte orders and properties; every recogniser
// answers "wrong format" and every other slot holds its default until the
// format's own code replaces this file's entry.
#include "libkelv.h"

namespace {

constexpr kelv_target ecoff_vector(const char *name, kelv_endian data, kelv_endian header,
                                   const kelv_target *alternative) {
  kelv_target t = kelv_target_template(name, kelv_target_ecoff_flavour, data, header);
  t.object_flags = 0x1bf;
  t.section_flags = 0x267;
  t.ar_pad_char = ' ';
  t.ar_max_namelen = 15;
  t.alternative_target = alternative;
  return t;
}

constexpr kelv_target simple_vector(const char *name, kelv_flavour flavour,
                                    flagword object_flags, flagword section_flags) {
  kelv_target t =
      kelv_target_template(name, flavour, KELV_ENDIAN_UNKNOWN, KELV_ENDIAN_UNKNOWN);
  t.object_flags = object_flags;
  t.section_flags = section_flags;
  t.ar_pad_char = ' ';
  t.ar_max_namelen = 16;
  return t;
}

}  // namespace

extern const kelv_target ecoff_biglittle_vec;

constexpr kelv_target ecoff_little_vec =
    ecoff_vector("ecoff-littlemips", KELV_ENDIAN_LITTLE, KELV_ENDIAN_LITTLE, &ecoff_big_vec);
constexpr kelv_target ecoff_big_vec =
    ecoff_vector("ecoff-bigmips", KELV_ENDIAN_BIG, KELV_ENDIAN_BIG, &ecoff_little_vec);
constexpr kelv_target ecoff_biglittle_vec =
    ecoff_vector("ecoff-biglittlemips", KELV_ENDIAN_LITTLE, KELV_ENDIAN_BIG, nullptr);

constexpr kelv_target srec_vec = simple_vector("srec", kelv_target_srec_flavour, 0x1bf, 0x2e7);
constexpr kelv_target symbolsrec_vec =
    simple_vector("symbolsrec", kelv_target_srec_flavour, 0x1bf, 0x2e7);
constexpr kelv_target tekhex_vec =
    simple_vector("tekhex", kelv_target_tekhex_flavour, 0x1bf, 0x2e7);
constexpr kelv_target binary_vec =
    simple_vector("binary", kelv_target_unknown_flavour, KELV_EXEC_P, 0x2f3);
constexpr kelv_target ihex_vec = simple_vector("ihex", kelv_target_ihex_flavour, 0, 0x203);
