/* The ROM monitor's services from a program: console output, the
   formatted print's conversions (including formats and arguments that the
   print must bound), the file services with small, multi-chunk and huge
   counts, character output and the memory information. */
#include "runtime.h"

#define MONITOR(service) (0xbfc00000u + 8u * (service))

typedef int (*service1)(unsigned);

static void line(const char *s) {
  unsigned n = 0;
  while (s[n]) n++;
  write(1, s, n);
}

/* Words of a double as the monitor takes them: low word first. */
union dbl {
  double d;
  unsigned long long u;
};
#define LO(x) ((unsigned)((union dbl){x}.u))
#define HI(x) ((unsigned)((union dbl){x}.u >> 32))

static unsigned char big[100000];

int main(void) {
  line("console\n");

  /* Widths and precisions apply to the floating conversions only. */
  printf("[%5d] [%-5d] [%05d] [%x] [%X] [%o] [%u]\n", 42, 9, 9, 0xbeef, 0xbeef, 8, -1);
  printf("[%c] [%%] [%s] [%s %d]\n", 'A', "text", (char *)0, 7);
  /* A double takes two registers, but the next conversion starts at the
     second of them: the %d here prints the high word of 1.0. */
  printf("[%8.3f] ", LO(3.14159), HI(3.14159));
  printf("[%f] ", LO(2.75), HI(2.75));
  printf("[%.2e]\n", LO(1500.0), HI(1500.0));
  printf("[%f %d]\n", LO(1.0), HI(1.0));
  printf("[%lld] [%llx] [%lu]\n", 0xffffffffu, 0xffffffffu, 5u);
  printf("[%b %d] [%Ed] [%ls%d]\n", 5, 6, 12, 13);
  printf("[%*d] [%*.*f]\n", 5, 7, 6, 2, LO(1.5), HI(1.5));

  /* Digit runs, widths and precisions far beyond any output line. */
  printf("[%99999999999999999999999999999999999999999999999999999999d]\n", 3);
  printf("[%999999999999.2f]\n", LO(1.5), HI(1.5));
  printf("[%*.1f]\n", 2000000000, LO(1.5), HI(1.5));
  printf("[%.99999f]\n", LO(1.5), HI(1.5));
  printf("[%.*f]\n", -5, LO(1.5), HI(1.5));
  /* Arguments come from registers 5 to 89 only: 85 conversions use them
     all up, and the next one reads as 0 instead of beyond the register
     file. */
  static char many[85 * 2 + 8];
  for (int i = 0; i < 85; i++) many[2 * i] = '%', many[2 * i + 1] = 'b';
  memcpy(many + 170, "[%d]\n", 6);
  printf(many, 1, 2, 3, 4, 5, 6, 7);
  /* A format that ends inside a conversion prints what came before. */
  printf("cut%");
  printf("|cut%l");
  printf("|cut%12");
  printf("|cut%.\n");
  line("\n");

  /* Character output (service 12 and its alias 3). */
  ((service1)MONITOR(12))('Z');
  ((service1)MONITOR(3))('\n' | 0x100);

  /* Memory information. */
  unsigned info[3] = {1, 2, 3};
  ((service1)MONITOR(55))((unsigned)info);
  printf("meminfo %x %x %x\n", info[0], info[1], info[2]);

  /* Files. */
  int fd = open("data.txt", O_WRONLY | O_CREAT | O_TRUNC);
  int w = write(fd, "0123456789", 10);
  int c = close(fd);
  printf("write: fd>2 %d, wrote %d, close %d\n", fd > 2, w, c);
  unsigned char buf[16];
  for (int i = 0; i < 16; i++) buf[i] = 0xaa;
  fd = open("data.txt", O_RDONLY);
  int r = read(fd, buf, 16);
  printf("read %d:", r);
  for (int i = 0; i < 16; i++) printf(" %x", buf[i]);
  printf("\n");
  close(fd);
  printf("missing %d, bad close %d\n", open("no/such/file", O_RDONLY), close(9));

  /* More than one transfer chunk each way. */
  for (unsigned i = 0; i < sizeof big; i++) big[i] = (unsigned char)(i * 7 + (i >> 9));
  fd = open("big.bin", O_WRONLY | O_CREAT | O_TRUNC);
  w = write(fd, big, sizeof big);
  close(fd);
  memset(big, 0, sizeof big);
  fd = open("big.bin", O_RDONLY);
  r = read(fd, big, sizeof big);
  close(fd);
  unsigned bad = 0;
  for (unsigned i = 0; i < sizeof big; i++)
    if (big[i] != (unsigned char)(i * 7 + (i >> 9))) bad++;
  printf("big: wrote %d read %d mismatches %d\n", w, r, bad);

  /* Huge counts: a read that asks for 4 GB into the last mapped word (the
     top of the uncached window, the same RAM as 0x801ffffc) gets the
     file's 10 bytes and writes what fits; a write of 4 GB on a descriptor
     that is not open fails at once. */
  volatile unsigned char *last = (volatile unsigned char *)0xbffffffc;
  fd = open("data.txt", O_RDONLY);
  r = read(fd, (void *)last, 0xffffffffu);
  close(fd);
  printf("huge read %d: %c%c%c%c\n", r, last[0], last[1], last[2], last[3]);
  printf("huge write %d\n", write(8, big, 0xffffffffu));
  return 5;
}
