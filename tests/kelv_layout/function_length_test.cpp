// A function of the object-file library that a reader cannot hold at once
// is a driver that still wants splitting into named phases. The checker
// scans every source under kelv/ with comments, literals and preprocessor
// lines blanked out, matches braces, and measures each function from the
// line its declaration starts on to the line of its closing brace.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int max_function_lines = 150;

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments, the insides of string and character literals and
// preprocessor lines turned into spaces; line breaks stay, so positions and
// line numbers are those of the source.
std::string blank_non_code(const std::string &s) {
  std::string out = s;
  auto blank = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && i < out.size(); ++i)
      if (out[i] != '\n') out[i] = ' ';
  };
  bool line_start = true;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\n') {
      line_start = true;
      ++i;
    } else if (line_start && c == '#') {
      size_t j = i;
      while (j < s.size() && !(s[j] == '\n' && s[j - 1] != '\\')) ++j;
      blank(i, j);
      i = j;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      size_t j = s.find('\n', i);
      if (j == std::string::npos) j = s.size();
      blank(i, j);
      i = j;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t j = s.find("*/", i + 2);
      j = j == std::string::npos ? s.size() : j + 2;
      blank(i, j);
      i = j;
    } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
               (i == 0 || !is_word_char(s[i - 1]))) {
      const size_t open = s.find('(', i + 2);
      const std::string close = ")" + s.substr(i + 2, open - (i + 2)) + "\"";
      size_t j = open == std::string::npos ? s.size() : s.find(close, open);
      j = j == std::string::npos ? s.size() : j + close.size();
      blank(i + 2, j - 1);
      i = j;
    } else if (c == '"' ||
               (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
      size_t j = i + 1;
      while (j < s.size() && s[j] != c && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
      line_start = false;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) line_start = false;
      ++i;
    }
  }
  return out;
}

struct long_function {
  std::string name;
  int line;
  int lines;
};

// The header text with every parenthesised part and every template
// parameter list dropped: what is left of a function's header holds no
// "=" but in an operator's name.
std::string outside_parens(const std::string &h) {
  std::string r;
  int depth = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    if (depth == 0 && h.compare(i, 8, "template") == 0 && (i == 0 || !is_word_char(h[i - 1]))) {
      size_t j = i + 8;
      while (j < h.size() && std::isspace(static_cast<unsigned char>(h[j]))) ++j;
      if (j < h.size() && h[j] == '<') {
        for (int angles = 0; j < h.size(); ++j) {
          if (h[j] == '<') ++angles;
          if (h[j] == '>' && --angles == 0) break;
        }
        i = j;
        continue;
      }
    }
    if (h[i] == '(') ++depth;
    if (depth == 0) r += h[i];
    if (h[i] == ')' && depth > 0) --depth;
  }
  static const std::regex operator_name(R"(\boperator\s*[^\w\s]+)");
  return std::regex_replace(r, operator_name, "operator");
}

// The identifier just before the header's first parenthesis, without its
// class or namespace.
std::string function_name(const std::string &h) {
  size_t end = h.find('(');
  while (end > 0 && std::isspace(static_cast<unsigned char>(h[end - 1]))) --end;
  size_t begin = end;
  while (begin > 0 && std::strchr("=!<>+-*/%&|^[]", h[begin - 1]) != nullptr)
    --begin;  // an operator
  while (begin > 0 && (is_word_char(h[begin - 1]) || h[begin - 1] == '~')) --begin;
  return h.substr(begin, end - begin);
}

// The index just past the brace that closes the one at open.
size_t matching_brace(const std::string &code, size_t open) {
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    if (code[i] == '{') ++depth;
    if (code[i] == '}' && --depth == 0) return i + 1;
  }
  return code.size();
}

// Every function of one source longer than limit lines. Namespaces, linkage
// blocks and class bodies are looked into; a function's body, an
// initialiser or an enumeration is skipped whole once measured.
std::vector<long_function> long_functions_in(const std::string &source, int limit) {
  static const std::regex scope_opener(
      R"(\bnamespace\b|\bextern\s*"\s*"|\b(class|struct|union)\b)");
  static const std::regex member_inits(R"(\)\s*:[^:][\s\S]*[\w>]\s*$)");
  const std::string code = blank_non_code(source);
  std::vector<int> line_of(code.size() + 1, 1);
  for (size_t i = 0; i < code.size(); ++i) line_of[i + 1] = line_of[i] + (code[i] == '\n');
  std::vector<long_function> found;
  size_t header = std::string::npos;
  int parens = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(') ++parens;
    if (c == ')') --parens;
    if (header == std::string::npos && !std::isspace(static_cast<unsigned char>(c)) && c != '}' &&
        c != ';')
      header = i;
    if (c == ';' || c == '}') {
      header = std::string::npos;
      continue;
    }
    if (c == ':' && header != std::string::npos) {
      std::string h = code.substr(header, i - header);
      while (!h.empty() && std::isspace(static_cast<unsigned char>(h.back()))) h.pop_back();
      if (h == "public" || h == "private" || h == "protected") header = std::string::npos;
      continue;
    }
    if (c != '{' || parens != 0 || header == std::string::npos) continue;
    const std::string h = code.substr(header, i - header);
    const std::string outer = outside_parens(h);
    if (h.find('(') == std::string::npos || outer.find('=') != std::string::npos) {
      if (std::regex_search(outer, scope_opener) && outer.find('=') == std::string::npos &&
          outer.find("enum") == std::string::npos) {
        header = std::string::npos;  // the scope's members are looked at one by one
      } else {
        i = matching_brace(code, i) - 1;  // an initialiser or enumeration
        header = std::string::npos;
      }
      continue;
    }
    if (std::regex_search(h, member_inits)) {  // a member initialised by braces
      i = matching_brace(code, i) - 1;
      continue;
    }
    const size_t end = matching_brace(code, i);
    const int lines = line_of[end - 1] - line_of[header] + 1;
    if (lines > limit) found.push_back({function_name(h), line_of[header], lines});
    i = end - 1;
    header = std::string::npos;
  }
  return found;
}

// Every function over limit lines under root, as "file:name" with its
// place and length.
std::vector<std::string> long_functions(const fs::path &root, int limit) {
  std::vector<std::string> found;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string rel = fs::relative(e.path(), root).string();
    for (const long_function &f : long_functions_in(read_text(e.path().string()), limit))
      found.push_back(rel + ":" + f.name + " at line " + std::to_string(f.line) + ": " +
                      std::to_string(f.lines) + " lines");
  }
  return found;
}

TEST(FunctionLength, LibraryFunctionsFitOnAPage) {
  const fs::path root = fs::path(TEST_SOURCE_DIR) / ".." / "kelv";
  ASSERT_TRUE(fs::is_directory(root));
  std::string all;
  for (const std::string &s : long_functions(root, max_function_lines)) all += s + "\n";
  EXPECT_TRUE(all.empty()) << "functions over " << max_function_lines << " lines:\n" << all;
}

// The checker measures what a reader sees: the lines from a declaration's
// first line to its closing brace, whatever braces hide in comments,
// literals or preprocessor lines, and it looks into namespaces and classes
// but not into initialisers.
TEST(FunctionLength, CheckerMeasuresFunctions) {
  struct Case {
    const char *what;
    const char *source;
    std::vector<std::string> long_ones;  // name:first line:lines, limit 3
  };
  const Case cases[] = {
      {"plain function, first line of a split header",
       "static int\nf(int a,\n  int b) {\n  return 0;\n}\nint g() {\n  return 1;\n}\n",
       {"f:1:5"}},
      {"braces in comments, literals and directives",
       "int f() {\n  // }\n  /* } */ const char *s = \"}\";\n  char c = '}';\n#define X }\n}\n",
       {"f:1:6"}},
      {"namespaces, linkage blocks and class members",
       "namespace n {\nextern \"C\" {\nstruct s {\n public:\n"
       "  void m() {\n    a();\n    b();\n  }\n};\n}\n}\n",
       {"m:5:4"}},
      {"a table and an enumeration are not functions",
       "const int t[] = {\n  1,\n  2,\n  3,\n};\nenum e {\n  A,\n  B,\n  C,\n};\n",
       {}},
      {"a short function among long ones and nested blocks",
       "void a() { x(); }\nvoid b() {\n  if (x) {\n    y();\n  }\n}\n",
       {"b:2:5"}},
      {"templates with default arguments and operators are functions",
       "template <class R = int> R f() {\n  a();\n  b();\n}\n"
       "bool operator==(const s &, const s &) {\n  a();\n  b();\n}\n",
       {"f:1:4", "operator==:5:4"}},
      {"member initialisers by braces belong to the header",
       "s::s() : a{1},\n  b{2} {\n  x();\n}\n",
       {"s:1:4"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> got;
    for (const long_function &f : long_functions_in(c.source, 3))
      got.push_back(f.name + ":" + std::to_string(f.line) + ":" + std::to_string(f.lines));
    EXPECT_EQ(got, c.long_ones) << c.what;
  }
}

}  // namespace
