/* The monitor's file services: create, write, reopen, read back (with a
   short read), failures of open and close, and end of input on stdin. */
#include "e2e.h"

static const char name[] = "e2e-file.txt";
static const char text[] = "first line\nsecond line\n";

static void report(const char *what, int v)
{
  put_str(what);
  put_str(": ");
  put_dec(v);
  put_str("\n");
}

int main(void)
{
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC);
  report("open for writing ok", fd > 2);
  report("write", write(fd, text, sizeof text - 1));
  report("close", close(fd));

  char in[64];
  memset(in, '#', sizeof in);
  fd = open(name, O_RDONLY);
  report("open for reading ok", fd > 2);
  int n = read(fd, in, sizeof in);
  report("read", n);
  report("bytes after the data cleared", in[n] == 0 && in[sizeof in - 1] == 0);
  char spare[8];
  report("read at end", read(fd, spare, sizeof spare));
  report("close", close(fd));
  write(1, in, n);

  fd = open(name, O_WRONLY | O_APPEND);
  write(fd, "third\n", 6);
  close(fd);
  fd = open(name, O_RDONLY);
  n = read(fd, in, sizeof in);
  close(fd);
  report("after append", n);
  write(1, in, n);

  report("open missing", open("no-such-dir/none", O_RDONLY) < 0);
  report("close twice", close(fd) < 0);
  report("stdin at end", read(0, in, 4));
  return 0;
}
