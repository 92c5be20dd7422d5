/* The file services on several files at once: exclusive creation,
   truncation, appending, reading in chunks smaller than the file, a
   read-write descriptor, writes to standard error, writes and reads of
   zero bytes, and descriptors that are closed or were never opened. */
#include "runtime.h"

static unsigned sum;

static void report(const char *what, int v)
{
  printf("%s: %d\n", what, v);
  sum = sum * 31 + (unsigned)v;
}

static int length(const char *s)
{
  int n = 0;
  while (s[n])
    n++;
  return n;
}

int main(void)
{
  static const char *names[3] = {"qa-one.txt", "qa-two.txt", "qa-three.bin"};
  int fds[3];
  for (int i = 0; i < 3; i++) {
    fds[i] = open(names[i], O_WRONLY | O_CREAT | O_EXCL);
    report("create", fds[i] > 2);
  }
  report("distinct", fds[0] != fds[1] && fds[1] != fds[2] && fds[0] != fds[2]);
  report("create existing exclusively", open(names[0], O_WRONLY | O_CREAT | O_EXCL));

  /* Interleaved writes to the three files. */
  unsigned char block[256];
  for (int i = 0; i < 256; i++)
    block[i] = (unsigned char)(i * 7 + 3);
  for (int round = 0; round < 5; round++) {
    char line[] = "round N of file M\n";
    line[6] = (char)('0' + round);
    for (int i = 0; i < 2; i++) {
      line[16] = (char)('a' + i);
      report("line", write(fds[i], line, sizeof line - 1));
    }
    report("block", write(fds[2], block + round * 40, 40 + round));
  }
  report("write nothing", write(fds[0], block, 0));
  for (int i = 0; i < 3; i++)
    report("close", close(fds[i]));
  report("write closed", write(fds[1], "x", 1));

  /* Read the first file back in chunks of 7. */
  int fd = open(names[0], O_RDONLY);
  char chunk[8];
  int total = 0, n;
  unsigned h = 0;
  while ((n = read(fd, chunk, 7)) > 0) {
    total += n;
    for (int i = 0; i < n; i++)
      h = h * 131 + (unsigned char)chunk[i];
  }
  report("chunked total", total);
  report("chunked end", n);
  printf("chunked hash %x\n", h);
  report("read nothing", read(fd, chunk, 0));
  close(fd);

  /* The binary file, whole, into a larger buffer. */
  static unsigned char back[400];
  memset(back, 0xee, sizeof back);
  fd = open(names[2], O_RDONLY);
  n = read(fd, back, sizeof back);
  report("binary size", n);
  int same = 1, pos = 0;
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 40 + round; i++)
      same &= back[pos++] == block[round * 40 + i];
  report("binary same", same);
  report("tail cleared", back[n] == 0 && back[sizeof back - 1] == 0);
  report("write read-only", write(fd, "x", 1) < 0);
  close(fd);

  /* Truncate the second file and rewrite it through a read-write
     descriptor, then append to it twice. */
  fd = open(names[1], O_RDWR | O_TRUNC);
  report("rdwr", fd > 2);
  report("rewrite", write(fd, "short\n", 6));
  close(fd);
  for (int i = 0; i < 2; i++) {
    fd = open(names[1], O_WRONLY | O_APPEND);
    report("append", write(fd, "more\n", 5));
    close(fd);
  }
  char text[64];
  fd = open(names[1], O_RDONLY);
  n = read(fd, text, sizeof text);
  close(fd);
  report("second size", n);
  write(1, text, n);

  const char *err = "to standard error\n";
  report("stderr", write(2, err, length(err)));
  report("read unopened", read(13, text, 4));
  report("close unopened", close(21));
  report("open directory for writing", open(".", O_WRONLY));
  printf("sum %x\n", sum);
  return (int)(sum % 200) + 1;
}
