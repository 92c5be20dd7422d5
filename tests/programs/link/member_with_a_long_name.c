/* Archive member with a long file name: arithmetic and a counter. */
int lib_calls = 0;

int lib_sum(const int *v, int n)
{
  int s = 0;
  lib_calls++;
  for (int i = 0; i < n; i++)
    s += v[i];
  return s;
}

unsigned lib_hash(const char *s)
{
  unsigned h = 5381;
  lib_calls++;
  while (*s)
    h = h * 33 + (unsigned char)*s++;
  return h;
}
