// Target vectors of the recognition list whose formats are not read yet:
// ECOFF. They carry their names, byte orders and properties; every recogniser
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

}  // namespace

extern const kelv_target ecoff_biglittle_vec;

constexpr kelv_target ecoff_little_vec =
    ecoff_vector("ecoff-littlemips", KELV_ENDIAN_LITTLE, KELV_ENDIAN_LITTLE, &ecoff_big_vec);
constexpr kelv_target ecoff_big_vec =
    ecoff_vector("ecoff-bigmips", KELV_ENDIAN_BIG, KELV_ENDIAN_BIG, &ecoff_little_vec);
constexpr kelv_target ecoff_biglittle_vec =
    ecoff_vector("ecoff-biglittlemips", KELV_ENDIAN_LITTLE, KELV_ENDIAN_BIG, nullptr);
