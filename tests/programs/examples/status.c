/* Ends with a chosen status: returned from main, or passed to exit() from
   deep inside a call chain (STATUS and VIA_EXIT come from the build). */
#include "e2e.h"

static void descend(int depth, int status)
{
  if (depth == 0) {
    put_str("exiting\n");
    exit(status);
  }
  descend(depth - 1, status);
  put_str("not reached\n");
}

int main(void)
{
  put_str("status program\n");
#ifdef VIA_EXIT
  descend(10, STATUS);
#endif
  return STATUS;
}
