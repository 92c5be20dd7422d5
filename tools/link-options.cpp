// kelv-link's command line.
#include "link-options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns argv into a LinkOptions in one left-to-right pass, in which an option that needs a value
// consumes the argument after it. A single-valued option given twice keeps its last value, while
// --defsym, -u and inputs accumulate in command-line order. The first error ends the pass and
// leaves the options partly filled, so they count only when the result is 0.
constexpr const char usage_text[] =
    "Usage: kelv-link -o OUT [-O TARGET] [-r] [-shared] [-Ttext ADDR] [-Tdata ADDR]\n"
    "                 [-e SYM] [--defsym SYM=ADDR|SYM=SYMBOL]... [-u SYM]... [--gc-sections]\n"
    "                 [--eh-frame-hdr] [--emit-relocs] [-init SYM] [-fini SYM]\n"
    "                 [--dynamic-linker PATH] [-soname NAME] [--version-script FILE]\n"
    "                 INPUT...\n";

// Returns the exit status so that a caller can report and leave in one statement.
int usage(const char *why) {
  std::fprintf(stderr, "kelv-link: %s\n", why);
  std::fputs(usage_text, stderr);
  return 2;
}

}  // namespace

bool parse_address(const char *text, kelv_vma *out) {
  if (text == nullptr || *text == '\0') return false;
  char *end;
  // strtoull sets errno on overflow but never clears it, so a stale error would reject a good
  // number.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 0);
  // The number must span the whole text: "0x10" gives 16, but "12k" stops at the k and fails with
  // *out untouched.
  if (*end != '\0' || errno != 0) return false;
  *out = v;
  return true;
}

int parse_link_options(int argc, char **argv, LinkOptions &o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char *what) -> const char * {
      if (i + 1 >= argc) {
        usage((std::string(what) + " needs a value").c_str());
        return nullptr;
      }
      // Advancing i keeps the loop from reading the value as an option; even one with a dash is
      // taken, so "-o -r" names the output "-r".
      return argv[++i];
    };
    if (a == "-o") {
      if ((o.output = value("-o")) == nullptr) return 2;
    } else if (a == "-O") {
      if ((o.target = value("-O")) == nullptr) return 2;
    } else if (a == "-r") {
      o.relocatable = true;
    } else if (a == "-shared") {
      o.shared = true;
    } else if (a == "-Ttext" || a == "-Tdata") {
      const char *v = value(a.c_str());
      if (v == nullptr) return 2;
      kelv_vma addr;
      if (!parse_address(v, &addr)) return usage(("bad address for " + a + ": " + v).c_str());
      if (a == "-Ttext") {
        o.ttext = addr;
        o.have_ttext = true;
      } else {
        o.tdata = addr;
        o.have_tdata = true;
      }
    } else if (a == "-e") {
      if ((o.entry = value("-e")) == nullptr) return 2;
    } else if (a == "--defsym") {
      const char *v = value("--defsym");
      if (v == nullptr) return 2;
      // The first '=' splits, so "a=b=c" defines a as the symbol "b=c".
      const char *eq = std::strchr(v, '=');
      Defsym d;
      if (eq == nullptr || eq == v || eq[1] == '\0')
        return usage((std::string("bad --defsym: ") + v).c_str());
      d.name.assign(v, eq);
      // A value that does not read as a number names a symbol.
      if (!parse_address(eq + 1, &d.value)) {
        // A leading digit marks a malformed number, not a symbol: "12x" is an error, "x12" a name.
        if (std::isdigit(static_cast<unsigned char>(eq[1])))
          return usage((std::string("bad --defsym: ") + v).c_str());
        d.symbol = eq + 1;
      }
      o.defsyms.push_back(d);
    } else if (a == "-u") {
      const char *v = value("-u");
      if (v == nullptr) return 2;
      o.undefs.emplace_back(v);
    } else if (a == "--gc-sections") {
      o.gc_sections = true;
    } else if (a == "--eh-frame-hdr") {
      o.eh_frame_hdr = true;
    } else if (a == "--emit-relocs") {
      o.emit_relocs = true;
    } else if (a == "-init") {
      if ((o.init = value("-init")) == nullptr) return 2;
    } else if (a == "-fini") {
      if ((o.fini = value("-fini")) == nullptr) return 2;
    } else if (a == "--dynamic-linker") {
      if ((o.interpreter = value("--dynamic-linker")) == nullptr) return 2;
    } else if (a == "-soname") {
      if ((o.soname = value("-soname")) == nullptr) return 2;
    } else if (a == "--version-script") {
      if ((o.version_script = value("--version-script")) == nullptr) return 2;
    } else if (a == "--help") {
      std::fputs(usage_text, stdout);
      return -1;
    } else if (!a.empty() && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      // Keeps the pointer, not a copy, so argv must outlive the options.
      o.inputs.push_back(argv[i]);
    }
  }
  if (o.output == nullptr) return usage("no output file (-o)");
  if (o.inputs.empty()) return usage("no input files");
  return 0;
}
