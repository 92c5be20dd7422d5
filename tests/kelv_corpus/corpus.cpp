// C++ with inline functions and templates: every instantiation lands in a
// comdat group of its own sections.
template <typename T>
struct Box {
  T value;
  T get() const { return value; }
  void set(T v) { value = v; }
};

template <typename T>
inline T twice(T v) { return v + v; }

inline int shared_count() {
  static int n = 0;
  return ++n;
}

extern "C" int cpp_entry(int x) {
  Box<int> a{x};
  Box<short> b{static_cast<short>(x)};
  Box<long long> c{x};
  a.set(twice(a.get()));
  b.set(twice(b.get()));
  c.set(twice(c.get()));
  return a.get() + b.get() + static_cast<int>(c.get()) + shared_count();
}
