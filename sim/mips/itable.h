// The instruction table: the 133 instruction forms of the processor, one row
// per form in description order, generated from the list in itable.def. A
// row's number is the instruction number used by the semantic routines, the
// profile counters and the traces.
#ifndef SIM_MIPS_ITABLE_H
#define SIM_MIPS_ITABLE_H

#include <array>
#include <cstdint>
#include <string_view>

enum itable_index : int {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  itable_##NAME##_##TABLE,
#include "itable.def"
#undef FORM
  nr_itable_entries,
};

enum itable_flags { itable_flag_32 = 0, itable_flag_f = 1, nr_itable_flags = 2 };
enum itable_options { nr_itable_options = 0 };
enum itable_processors {
  itable_processor_mdmx = 0,
  itable_processor_mips16 = 1,
  itable_processor_mips32 = 2,
  itable_processor_mips3d = 3,
  itable_processor_mips64 = 4,
  itable_processor_mipsI = 5,
  itable_processor_mipsII = 6,
  itable_processor_mipsIII = 7,
  itable_processor_mipsIV = 8,
  itable_processor_mipsV = 9,
  itable_processor_r3900 = 10,
  itable_processor_sb1 = 11,
  itable_processor_vr4100 = 12,
  itable_processor_vr4120 = 13,
  itable_processor_vr5000 = 14,
  itable_processor_vr5400 = 15,
  itable_processor_vr5500 = 16,
  nr_itable_processors = 17,
};

inline constexpr const char *itable_flag_names[nr_itable_flags + 1] = {"32", "f", nullptr};
inline constexpr const char *itable_option_names[nr_itable_options + 1] = {nullptr};
inline constexpr const char *itable_processor_names[nr_itable_processors + 1] = {
    "mdmx",  "mips16", "mips32", "mips3d", "mips64", "mipsI",  "mipsII",
    "mipsIII", "mipsIV", "mipsV", "r3900", "sb1",   "vr4100", "vr4120",
    "vr5000", "vr5400", "vr5500", nullptr};

inline constexpr int sizeof_itable_form = 8;
inline constexpr int sizeof_itable_name = 12;
inline constexpr int sizeof_itable_file = 10;

struct itable_info {
  itable_index nr;
  const char *format;
  const char *form;
  const char *flags;
  unsigned char flag[nr_itable_flags + 1];
  const char *options;
  unsigned char option[nr_itable_options + 1];
  const char *processors;
  unsigned char processor[nr_itable_processors + 1];
  const char *name;
  const char *file;
  int line_nr;
};

// A form's instruction text in traces: a printf format and the fields of the
// form's format that fill it, in order ("RD,RS,RT"; WORD is the whole word);
// and a brief text in its place when one field has one value ("RD=31").
struct itable_trace {
  const char *format;
  const char *fields;
  const char *when;
  const char *brief_format;
  const char *brief_fields;

  constexpr itable_trace(const char *format, const char *fields, const char *when = "",
                         const char *brief_format = "", const char *brief_fields = "")
      : format(format), fields(fields), when(when), brief_format(brief_format),
        brief_fields(brief_fields) {}
};

// One form as the list gives it.
struct itable_form {
  std::string_view ident;  // the name with '.' written '_'
  const char *form;
  const char *format;
  const char *flags;
  const char *processors;
  int line_nr;
  uint32_t recheck;
  itable_trace trace;
};

inline constexpr itable_form itable_forms[] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  {#NAME, #TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, itable_trace TRACE},
#include "itable.def"
#undef FORM
};
static_assert(std::size(itable_forms) == nr_itable_entries);

// A form's name as traces and the profile report show it.
struct itable_name_text {
  char text[sizeof_itable_name];
};

constexpr itable_name_text itable_dotted(std::string_view ident) {
  itable_name_text n{};
  for (size_t i = 0; i < ident.size() && i + 1 < sizeof n.text; ++i)
    n.text[i] = ident[i] == '_' ? '.' : ident[i];
  return n;
}

inline constexpr auto itable_names = [] {
  std::array<itable_name_text, nr_itable_entries> names{};
  for (int i = 0; i < nr_itable_entries; ++i) names[i] = itable_dotted(itable_forms[i].ident);
  return names;
}();

// Whether the comma-separated list holds the word.
constexpr bool itable_lists(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == word) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

constexpr itable_info itable_row(int i) {
  const itable_form &f = itable_forms[i];
  itable_info row{static_cast<itable_index>(i), f.format, f.form, f.flags, {}, "", {99},
                  f.processors, {}, itable_names[i].text, "mips.opdl", f.line_nr};
  for (int k = 0; k < nr_itable_flags; ++k) row.flag[k] = itable_lists(f.flags, itable_flag_names[k]);
  row.flag[nr_itable_flags] = 99;
  for (int k = 0; k < nr_itable_processors; ++k)
    row.processor[k] = itable_lists(f.processors, itable_processor_names[k]);
  row.processor[nr_itable_processors] = 99;
  return row;
}

inline constexpr auto itable = [] {
  std::array<itable_info, nr_itable_entries> rows{};
  for (int i = 0; i < nr_itable_entries; ++i) rows[i] = itable_row(i);
  return rows;
}();

// Bits of the instruction word that a row's format fixes, and their values.
struct itable_pattern {
  uint32_t mask;
  uint32_t value;
  int width;  // sum of the field widths; 32 for a well-formed format
};

// Walks the fields of a row's format ("width.value" from bit 31 down),
// calling visit(width, value, lowest bit) for each until it answers true;
// true when one did.
template <class Visit>
constexpr bool itable_each_field(std::string_view format, Visit visit) {
  int bit = 32;
  size_t i = 0;
  while (i < format.size()) {
    int width = 0;
    while (format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
    ++i;  // '.'
    size_t end = format.find(',', i);
    if (end == std::string_view::npos) end = format.size();
    bit -= width;
    if (visit(width, format.substr(i, end - i), bit)) return true;
    i = end + 1;
  }
  return false;
}

constexpr itable_pattern itable_format_pattern(std::string_view format) {
  itable_pattern p{0, 0, 0};
  itable_each_field(format, [&p](int width, std::string_view value, int bit) {
    p.width += width;
    if (value.size() > 2 && value[0] == '0' && value[1] == 'x') {
      uint32_t v = 0;
      for (char c : value.substr(2))
        v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
      uint32_t field = width == 32 ? ~0u : ((1u << width) - 1);
      if (v > field) p.width = -1;  // the constant does not fit its field
      p.mask |= field << bit;
      p.value |= v << bit;
    }
    return false;
  });
  return p;
}

constexpr bool itable_is_consistent() {
  for (int i = 0; i < nr_itable_entries; ++i) {
    const itable_info &row = itable[i];
    if (row.nr != i) return false;
    if (itable_format_pattern(row.format).width != 32) return false;
    if (i > 0 && itable[i - 1].line_nr >= row.line_nr) return false;
    if (std::string_view(row.file) != "mips.opdl") return false;
    if (std::string_view(row.form).size() >= sizeof_itable_form) return false;
    if (itable_forms[i].ident.size() >= sizeof_itable_name) return false;
    if (row.flag[nr_itable_flags] != 99 || row.option[0] != 99 ||
        row.processor[nr_itable_processors] != 99)
      return false;
    // The "f" flag marks exactly rows 87 to 118.
    if (row.flag[itable_flag_f] != (i >= 87 && i <= 118)) return false;
    // Every row but RSVD lists mipsIV.
    if (row.processor[itable_processor_mipsIV] != (i != 0)) return false;
  }
  return true;
}

static_assert(nr_itable_entries == 133);
static_assert(itable_is_consistent(), "instruction table rows out of order or malformed");
static_assert(itable[0].line_nr == 88 && itable[132].line_nr == 5186);
static_assert(itable[itable_C_cond_fmtb_COP1].nr == 90);

#endif
