/* The test programs' runtime: monitor services and memory functions. */
#ifndef RUNTIME_H
#define RUNTIME_H

typedef unsigned int size_t;
#define NULL ((void *)0)

/* Open flags as the monitor expects them. */
#define O_RDONLY 0x0
#define O_WRONLY 0x1
#define O_RDWR 0x2
#define O_APPEND 0x8
#define O_CREAT 0x200
#define O_TRUNC 0x400
#define O_EXCL 0x800

int open(const char *path, int flags);
int read(int fd, void *buf, size_t count);
int write(int fd, const void *buf, size_t count);
int close(int fd);
/* The monitor's formatted print: conversions c s d u x X o and %%, ll for
   a 32-bit argument printed as 64 bits, no widths for integers; e f g take
   a double as two arguments, low word first.  At most seven arguments
   after the format. */
int printf(const char *format, ...);
__attribute__((noreturn)) void exit(int status);
__attribute__((noreturn)) void _exit(int status);

void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);

#endif
