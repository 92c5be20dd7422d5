// The tail every call and block end of a strand shares (fast-strand.cpp):
// how the strand goes on from the entry a handler returned.
#ifndef SIM_MIPS_FAST_STRAND_TAIL_H
#define SIM_MIPS_FAST_STRAND_TAIL_H

#include <cstddef>
#include <cstdint>

#include "fast-strand.h"
#include "fast-x86.h"

namespace fast_blocks::x86_code {

// A tail's way on from the entry returned (rax): a head's handler first (a
// call of its own place), then the code of the entry, else the code
// jit_resolve finds. Returns where the part that calls jit_resolve starts.
inline unsigned char *write_tail(writer &w, const fast_ctx &c) {
  w.bytes({0x48, 0x85, 0xc0});  // test rax, rax
  w.bytes({0x74});              // jz resolve
  unsigned char *const to_resolve1 = w.at;
  w.bytes({0x00});
  w.bytes({0x48, 0xb9});  // mov rcx, &c.head
  w.ptr(&c.head);
  w.bytes({0x48, 0x39, 0xc8});  // cmp rax, rcx
  w.bytes({0x75});              // jne known
  unsigned char *const to_known = w.at;
  w.bytes({0x00});
  w.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  w.bytes({0x48, 0x89, 0xc6});  // mov rsi, rax
  w.bytes({0x4c, 0x89, 0xea});  // mov rdx, r13
  w.bytes({0x31, 0xc9});        // xor ecx, ecx (a head takes no carry)
  w.bytes({0xff, 0x10});        // call [rax]
  w.bytes({0x48, 0x85, 0xc0});  // test rax, rax
  w.bytes({0x74});              // jz resolve
  unsigned char *const to_resolve2 = w.at;
  w.bytes({0x00});
  *to_known = uint8_t(w.at - (to_known + 1));
  static_assert(offsetof(fast_entry, code) == 40);
  w.bytes({0x48, 0x8b, 0x48, 0x28});  // mov rcx, [rax + 40]
  w.bytes({0x48, 0x85, 0xc9});        // test rcx, rcx
  w.bytes({0x74, 0x02});              // jz resolve
  w.bytes({0xff, 0xe1});              // jmp rcx
  unsigned char *const resolve = w.at;
  *to_resolve1 = uint8_t(resolve - (to_resolve1 + 1));
  *to_resolve2 = uint8_t(resolve - (to_resolve2 + 1));
  w.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  w.bytes({0x48, 0x89, 0xc6});  // mov rsi, rax
  w.bytes({0x48, 0xb8});        // mov rax, jit_resolve
  w.ptr(reinterpret_cast<const void *>(&jit_resolve));
  w.bytes({0xff, 0xd0});  // call rax
  w.bytes({0xff, 0xe0});  // jmp rax
  return resolve;
}

// e's handler run from the side, and the strand going on where jit_step
// finds (for a word that leaves its written-out code).
inline void write_step(writer &side, const fast_entry &e) {
  side.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  side.bytes({0x48, 0xbe});        // mov rsi, e
  side.ptr(&e);
  side.bytes({0x48, 0xb8});  // mov rax, jit_step
  side.ptr(reinterpret_cast<const void *>(&jit_step));
  side.bytes({0xff, 0xd0, 0xff, 0xe0});  // call rax; jmp rax
}

}  // namespace fast_blocks::x86_code

#endif
