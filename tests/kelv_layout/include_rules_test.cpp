// The object-file library's folders may include one another only in one
// direction: core below everything, the format folders above core, the MIPS
// back ends above all. The checker greps the include lines of every file
// under kelv/ and reports each include that names a folder the file's own
// folder may not use; in core, only the lists name other folders' tables.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"

namespace {

namespace fs = std::filesystem;

// The folders each folder may include besides itself; "*" is any.
const std::map<std::string, std::set<std::string>> allowed = {
    {"core", {}},
    {"debug", {"core"}},
    {"image", {"core"}},
    {"link", {"core"}},
    {"elf", {"core", "debug", "link"}},
    {"elflink", {"elf", "core", "debug", "link"}},
    {"ecoff", {"core", "debug"}},
    {"mips", {"*"}},
};

// The only core files that may declare other folders' vectors, architecture
// chains and accessor hooks: the lists.
const std::set<std::string> core_lists = {"core/targets.cpp", "core/archures.cpp"};

// The library folder an include names, its path made plain first: a path
// that starts at the including file ("./x.h", "../elf/x.h") leads to the
// folder it reaches, not to a folder named "..". "" for a file beside the
// including one or at the top; ".." for one outside the library.
std::string included_folder(const fs::path &file, const std::string &name) {
  const fs::path path(name);
  const bool relative = !path.empty() && (*path.begin() == "." || *path.begin() == "..");
  const fs::path target = (relative ? file.parent_path() / path : path).lexically_normal();
  if (!target.empty() && *target.begin() == "..") return "..";
  if (target.empty() || std::next(target.begin()) == target.end()) return "";
  return target.begin()->string();
}

// Every wrong-direction include under root, as "file:line: text", and every
// declaration of another folder's table in core outside the lists; a file
// outside the known folders is reported too, so that a new folder comes
// with its rule.
std::vector<std::string> include_rule_violations(const fs::path &root) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]*)")re");
  static const std::regex table_declaration(
      R"(^\s*extern\s+const\s+(kelv_target|kelv_arch_info_type|kelv_flavour_hooks)\s+\w)");
  std::vector<std::string> found;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), root);
    const std::string folder = rel.begin()->string();
    auto rule = allowed.find(folder);
    if (rule == allowed.end() || rel.begin() == std::prev(rel.end())) {
      found.push_back(rel.string() + ": not in a folder with an include rule");
      continue;
    }
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (folder == "core" && !core_lists.contains(rel.string()) &&
          std::regex_search(line, table_declaration)) {
        found.push_back(rel.string() + ":" + std::to_string(n) + ": " + line);
        continue;
      }
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string used = included_folder(rel, m[1]);
      if (used.empty() || used == folder || (used != ".." && !allowed.contains(used)) ||
          rule->second.contains("*") || rule->second.contains(used))
        continue;
      found.push_back(rel.string() + ":" + std::to_string(n) + ": " + line);
    }
  }
  return found;
}

TEST(IncludeRules, LibraryFoldersIncludeOnlyDownwards) {
  const fs::path root = fs::path(TEST_SOURCE_DIR) / ".." / "kelv";
  ASSERT_TRUE(fs::is_directory(root));
  std::vector<std::string> v = include_rule_violations(root);
  std::string all;
  for (const std::string &s : v) all += s + "\n";
  EXPECT_TRUE(v.empty()) << all;
}

// A small tree with one file per case shows that the checker sees each
// kind of wrong include and lets the right ones through.
TEST(IncludeRules, CheckerRefusesWrongDirection) {
  struct Case {
    const char *file;
    const char *text;
    bool refused;
  };
  const Case cases[] = {
      {"core/a.cpp", "#include \"elf/elf-kelv.h\"\n", true},
      {"core/b.cpp", "#include \"core/libkelv.h\"\n#include \"kelv.h\"\n", false},
      {"debug/c.cpp", "  #  include \"elf/elf-kelv.h\"\n", true},
      {"debug/d.cpp", "#include \"core/libkelv.h\"\n", false},
      {"image/e.h", "#include \"link/x.h\"\n", true},
      {"elf/f.cpp", "#include \"debug/x.h\"\n#include \"link/y.h\"\n", false},
      {"elf/g.cpp", "#include \"mips/elfxx-mips.h\"\n", true},
      {"elflink/h.cpp", "#include \"elf/elf-kelv.h\"\n", false},
      {"elflink/i.cpp", "#include \"ecoff/coffgen.h\"\n", true},
      {"ecoff/j.cpp", "#include \"debug/x.h\"\n", false},
      {"ecoff/k.cpp", "#include \"elf/elf-kelv.h\"\n", true},
      {"mips/l.cpp", "#include \"elflink/x.h\"\n#include \"ecoff/y.h\"\n", false},
      {"core/r.cpp", "#include \"../elf/elf-kelv.h\"\n", true},
      {"debug/s.cpp", "#include \"../core/libkelv.h\"\n#include \"./dwarf-cursor.h\"\n", false},
      {"image/t.cpp", "#include \"./../link/x.h\"\n", true},
      {"link/u.cpp", "#include \"../../include/kelv.h\"\n", true},
      {"elf/v.cpp", "#include \"mips/../core/libkelv.h\"\n", false},
      {"core/targets.cpp", "extern const kelv_target srec_vec;\n", false},
      {"core/o.h", "extern const kelv_target *const kelv_catch_all_vector;\n", false},
      {"core/p.cpp", "extern const kelv_target srec_vec;\n", true},
      {"core/q.h", "  extern const kelv_flavour_hooks _kelv_elf_flavour_hooks;\n", true},
      {"newfolder/m.cpp", "", true},
      {"n.cpp", "", true},
  };
  TempDir dir("kelv_layout");
  const fs::path root = dir.path();
  for (const Case &c : cases) {
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file) << c.text;
  }
  std::vector<std::string> v = include_rule_violations(root);
  for (const Case &c : cases) {
    bool reported = false;
    for (const std::string &s : v) reported |= s.starts_with(std::string(c.file) + ":");
    EXPECT_EQ(reported, c.refused) << c.file;
  }
}

}  // namespace
