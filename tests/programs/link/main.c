/* A program linked against an archive: main pulls two members (one by a
   name longer than 15 characters) and leaves a third alone; a string
   shared between objects, a weak default and small data cross files. */
#include "runtime.h"

extern int lib_sum(const int *v, int n);
extern unsigned lib_hash(const char *s);
extern const char *lib_greeting(void);
extern const char *lib_suffix(void);
extern int lib_calls;

__attribute__((weak)) int lib_scale(int x) { return x; }

int main(void)
{
  static const int v[] = {1, 2, 3, 40};
  printf("sum %d\n", lib_sum(v, 4));
  printf("hash %x\n", lib_hash("archive member"));
  printf("greeting %s\n", lib_greeting());
  printf("suffix %s\n", lib_suffix());
  printf("scaled %d\n", lib_scale(7));
  printf("calls %d\n", lib_calls);
  return lib_sum(v, 2);
}
