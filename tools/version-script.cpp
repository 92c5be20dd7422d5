// Reading a version script into the ELF linker's version trees.
#include "version-script.h"

#include <fnmatch.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// A name pattern matches as a file-name pattern does.
int match_pattern(kelv_elf_version_expr *e, const char *name) {
  // With no flags set, '*' also matches '/' and a leading '.', and the pattern has to cover the
  // whole name, not a part of it.
  return fnmatch(e->pattern, name, 0) == 0 ? 1 : 0;
}

// The script's words and its punctuation ("{", "}", ";", ":"), comments
// left out.
std::vector<std::string> tokens_of(const std::string &text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // A comment that is never closed swallows the rest of the script.
      i = end == std::string::npos ? text.size() : end + 2;
    } else if (std::strchr("{};:", c) != nullptr) {
      out.emplace_back(1, c);
      ++i;
    } else {
      // A word runs to the next space, punctuation or '#', so "b*;" gives "b*" and then ";".
      const size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
             std::strchr("{};:#", text[i]) == nullptr)
        ++i;
      out.push_back(text.substr(start, i - start));
    }
  }
  return out;
}

// Only a one-character token can be punctuation, so "a" and "::x" differ here by their first
// character, not their length alone.
bool is_word(const std::string &t) { return t.size() != 1 || std::strchr("{};:", t[0]) == nullptr; }

}  // namespace

bool VersionScript::parse(const std::string &text, std::string *error) {
  const std::vector<std::string> toks = tokens_of(text);
  size_t i = 0;
  // False past the last token too, so a script that ends early fails like one with a wrong token.
  auto at = [&](const char *t) { return i < toks.size() && toks[i] == t; };
  auto fail = [&](const std::string &why) {
    *error = why;
    return false;
  };
  // The nodes hold bare char pointers into strings_. A deque does not move its elements when it
  // grows at the end, so these stay valid; a vector would move short strings along with their
  // characters.
  auto keep = [&](const std::string &s) { return strings_.emplace_back(s).c_str(); };
  unsigned int vernum = 0;
  while (i < toks.size()) {
    kelv_elf_version_tree node{};
    node.name_indx = static_cast<unsigned int>(-1);
    if (is_word(toks[i])) {
      node.name = keep(toks[i++]);
      // Named versions count from 1, which leaves 0 to mark the anonymous one in the checks below.
      node.vernum = ++vernum;
    } else {
      node.name = keep("");
      if (!trees_.empty()) return fail("an anonymous version must be the only one");
    }
    if (!at("{")) return fail("expected '{'");
    ++i;
    // Looking at the front is enough: an anonymous node is accepted only while trees_ is empty, so
    // it can only be the first.
    if (!trees_.empty() && trees_.front().vernum == 0)
      return fail("an anonymous version must be the only one");
    // Each tail points at the link to fill next, for globals (0) and locals (1), which keeps the
    // patterns in script order even when the labels alternate.
    kelv_elf_version_expr **tail[2] = {&node.globals, &node.locals};
    int scope = 0;
    while (!at("}")) {
      if (i >= toks.size() || !is_word(toks[i])) return fail("expected a name pattern or '}'");
      // Without the ':' after it, "global" or "local" is an ordinary pattern.
      if (i + 1 < toks.size() && toks[i + 1] == ":" &&
          (toks[i] == "global" || toks[i] == "local")) {
        scope = toks[i] == "local" ? 1 : 0;
        i += 2;
        continue;
      }
      kelv_elf_version_expr &e = exprs_.emplace_back();
      e.pattern = keep(toks[i++]);
      e.match = match_pattern;
      *tail[scope] = &e;
      tail[scope] = &e.next;
      if (!at(";")) return fail(std::string("expected ';' after ") + e.pattern);
      ++i;
    }
    ++i;
    kelv_elf_version_deps **dep_tail = &node.deps;
    while (i < toks.size() && is_word(toks[i])) {
      // The node itself is not in trees_ yet, so a version can depend only on ones defined before
      // it, not on itself.
      kelv_elf_version_tree *needed = nullptr;
      for (kelv_elf_version_tree &t : trees_)
        if (toks[i] == t.name) needed = &t;
      if (needed == nullptr || node.vernum == 0)
        return fail("unknown version " + toks[i] + " depended on");
      kelv_elf_version_deps &d = deps_.emplace_back();
      d.version_needed = needed;
      *dep_tail = &d;
      dep_tail = &d.next;
      ++i;
    }
    if (!at(";")) return fail("expected ';' after '}'");
    ++i;
    for (const kelv_elf_version_tree &t : trees_)
      if (node.vernum != 0 && std::strcmp(t.name, node.name) == 0)
        return fail(std::string("version ") + node.name + " defined twice");
    // Copied only once its lists are complete, since the tails above point into the local node.
    kelv_elf_version_tree &added = trees_.emplace_back(node);
    if (trees_.size() > 1) trees_[trees_.size() - 2].next = &added;
  }
  return true;
}
