// C++ with the standard library: strings, vectors, a map, exceptions
// thrown by the library and by the program, and a global object built by
// a constructor and destroyed at exit.
#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Noisy {
  std::string name;
  explicit Noisy(const char *n) : name(n) { std::printf("construct %s\n", name.c_str()); }
  ~Noisy() { std::printf("destroy %s\n", name.c_str()); }
};
Noisy global("global");

int parse(const std::string &s) {
  size_t used = 0;
  int v = std::stoi(s, &used);
  if (used != s.size()) throw std::invalid_argument("trailing text in " + s);
  return v;
}

}  // namespace

int main() {
  const std::vector<std::string> words{"12", "7", "x3", "40", "5y", "-9"};
  std::vector<int> values;
  int errors = 0;
  for (const auto &w : words) {
    try {
      values.push_back(parse(w));
    } catch (const std::invalid_argument &e) {
      ++errors;
      std::printf("error: %s\n", e.what());
    }
  }
  std::sort(values.begin(), values.end());
  std::string joined;
  for (int v : values) joined += std::to_string(v) + ",";
  std::map<std::string, size_t> lengths;
  for (const auto &w : words) lengths[w] = w.size();
  std::printf("%s errors=%d first=%s\n", joined.c_str(), errors, lengths.begin()->first.c_str());
  try {
    throw std::runtime_error("bye");
  } catch (const std::exception &e) {
    std::printf("caught %s\n", e.what());
  }
  std::printf("end\n");
  return errors;
}
