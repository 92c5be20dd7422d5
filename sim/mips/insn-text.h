// The instruction text of a trace, made from the trace column of the
// instruction list: one routine renders every form, filling the form's
// printf format with the fields its row names, each cut from the word where
// the form's format puts it.
#ifndef SIM_MIPS_INSN_TEXT_H
#define SIM_MIPS_INSN_TEXT_H

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "itable.h"
#include "semantics.h"

// Fields that print as a name rather than a number, by their value.
struct insn_text_named_field {
  std::string_view field;
  int count;
  const char *names[16];
};

inline constexpr insn_text_named_field insn_text_named_fields[] = {
    {"FMT", 8, {"s", "d", "?", "?", "w", "l", "ps", "?"}},
    {"COND",
     16,
     {"f", "un", "eq", "ueq", "olt", "ult", "ole", "ule", "sf", "ngle", "seq", "ngl", "lt", "nge",
      "le", "ngt"}},
    {"TF", 2, {"f", "t"}},
    {"ND", 2, {"", "l"}},
};

// Where an operand sits in the word, and the names it prints as (an index
// into insn_text_named_fields; -1 prints the number).
struct insn_text_operand {
  int shift = 0;
  uint32_t mask = 0;
  int names = -1;
};

inline constexpr int insn_text_max_operands = 6;

struct insn_text_variant {
  const char *format = "";
  int count = 0;
  insn_text_operand operand[insn_text_max_operands]{};
};

// A form's texts: the brief one is used when (word & when_mask) == when_value.
struct insn_text_plan {
  insn_text_variant full;
  insn_text_variant brief;
  bool has_brief = false;
  uint32_t when_mask = 0;
  uint32_t when_value = 0;
  bool valid = true;
};

// The field of the form's format called name; false when it has none.
constexpr bool insn_text_locate(std::string_view format, std::string_view name,
                                insn_text_operand &op) {
  if (name == "WORD") {
    op = {0, ~0u, -1};
    return true;
  }
  return itable_each_field(format, [&](int width, std::string_view value, int bit) {
    if (value != name) return false;
    op = {bit, width == 32 ? ~0u : (1u << width) - 1, -1};
    for (int k = 0; k < int(std::size(insn_text_named_fields)); ++k)
      if (insn_text_named_fields[k].field == name) op.names = k;
    return true;
  });
}

// The conversions of a printf format, in order: 's' for a text, 'n' for a
// number; false past the limit or for a conversion the texts do not use.
constexpr bool insn_text_conversions(std::string_view text, char (&kinds)[insn_text_max_operands],
                                     int &count) {
  count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    ++i;
    if (i < text.size() && text[i] == '%') continue;
    while (i < text.size() && (text[i] == '#' || text[i] == 'l')) ++i;
    if (i == text.size() || count == insn_text_max_operands) return false;
    if (text[i] == 's') kinds[count++] = 's';
    else if (text[i] == 'd' || text[i] == 'x') kinds[count++] = 'n';
    else return false;
  }
  return true;
}

// A text's operands from its fields, checked against the format: every
// field exists, a name table covers each value of a named field, and the
// conversions match the fields in number and kind.
constexpr bool insn_text_variant_of(std::string_view form_format, const char *text,
                                    std::string_view fields, insn_text_variant &v) {
  v.format = text;
  v.count = 0;
  while (!fields.empty()) {
    size_t comma = fields.find(',');
    if (v.count == insn_text_max_operands) return false;
    insn_text_operand &op = v.operand[v.count++];
    if (!insn_text_locate(form_format, fields.substr(0, comma), op)) return false;
    if (op.names >= 0 && op.mask >= uint32_t(insn_text_named_fields[op.names].count)) return false;
    if (comma == std::string_view::npos) break;
    fields.remove_prefix(comma + 1);
  }
  char kinds[insn_text_max_operands]{};
  int count = 0;
  if (!insn_text_conversions(text, kinds, count) || count != v.count) return false;
  for (int k = 0; k < count; ++k)
    if ((kinds[k] == 's') != (v.operand[k].names >= 0)) return false;
  return true;
}

// The condition of a brief text, "FIELD=value".
constexpr bool insn_text_when(std::string_view form_format, std::string_view when,
                              insn_text_plan &p) {
  size_t eq = when.find('=');
  if (eq == std::string_view::npos || eq + 1 == when.size()) return false;
  insn_text_operand op;
  if (!insn_text_locate(form_format, when.substr(0, eq), op)) return false;
  uint32_t value = 0;
  for (char c : when.substr(eq + 1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint32_t(c - '0');
  }
  if (value > op.mask) return false;
  p.when_mask = op.mask << op.shift;
  p.when_value = value << op.shift;
  return true;
}

constexpr insn_text_plan insn_text_plan_of(const itable_form &f) {
  insn_text_plan p;
  p.valid = insn_text_variant_of(f.format, f.trace.format, f.trace.fields, p.full);
  p.has_brief = std::string_view(f.trace.when) != "";
  if (p.has_brief)
    p.valid = p.valid && insn_text_when(f.format, f.trace.when, p) &&
              insn_text_variant_of(f.format, f.trace.brief_format, f.trace.brief_fields, p.brief);
  else
    p.valid = p.valid && std::string_view(f.trace.brief_format).empty() &&
              std::string_view(f.trace.brief_fields).empty();
  return p;
}

inline constexpr auto insn_text_plans = [] {
  std::array<insn_text_plan, nr_itable_entries> plans{};
  for (int i = 0; i < nr_itable_entries; ++i) plans[i] = insn_text_plan_of(itable_forms[i]);
  return plans;
}();

constexpr bool insn_text_plans_valid() {
  for (const insn_text_plan &p : insn_text_plans)
    if (!p.valid) return false;
  return true;
}
static_assert(insn_text_plans_valid(), "a trace column names a field its format lacks, or "
                                       "its fields do not match its conversions");

// One operand's value as its conversion takes it: a name or a long.
template <itable_index I, bool Brief, size_t K>
constexpr auto insn_text_value(instruction_word insn) {
  constexpr const insn_text_variant &v = Brief ? insn_text_plans[I].brief : insn_text_plans[I].full;
  constexpr insn_text_operand op = v.operand[K];
  uint32_t value = (insn >> op.shift) & op.mask;
  if constexpr (op.names >= 0)
    return insn_text_named_fields[op.names].names[value];
  else
    return long(value);
}

template <itable_index I, bool Brief, size_t... K>
void insn_text_render(SIM_DESC sd, sim_cpu *cpu, [[maybe_unused]] instruction_word insn,
                      sim_cia cia, int line_p, std::index_sequence<K...>) {
  constexpr const insn_text_variant &v = Brief ? insn_text_plans[I].brief : insn_text_plans[I].full;
  insn_trace_prefix(sd, cpu, I, cia, line_p, v.format, insn_text_value<I, Brief, K>(insn)...);
}

// Starts the trace prefix of form I's word.
template <itable_index I>
void insn_text(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  constexpr const insn_text_plan &p = insn_text_plans[I];
  if constexpr (p.has_brief)
    if ((insn & p.when_mask) == p.when_value)
      return insn_text_render<I, true>(sd, cpu, insn, cia, line_p,
                                       std::make_index_sequence<size_t(p.brief.count)>{});
  insn_text_render<I, false>(sd, cpu, insn, cia, line_p,
                             std::make_index_sequence<size_t(p.full.count)>{});
}

using insn_text_routine = void (*)(SIM_DESC, sim_cpu *, instruction_word, sim_cia, int);

inline constexpr auto insn_texts = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<insn_text_routine, nr_itable_entries>{&insn_text<itable_index(I)>...};
}(std::make_index_sequence<nr_itable_entries>{});

#endif
