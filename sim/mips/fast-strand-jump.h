// JR and JALR written out in a strand (fast-strand.cpp), their slot a
// no-operation: the target's page from the engine's page cache, its
// entry's code, the charge of its block, and a jump from the word's own
// place, so that the host predicts each such jump by that place. A target
// the cache does not hold, one without code (its page has no strand, or
// the strand was dropped: the entries' code is cleared then), an unaligned
// one, or a countdown that does not cover the block goes to the block head
// as the handler would, from the side.
#ifndef SIM_MIPS_FAST_STRAND_JUMP_H
#define SIM_MIPS_FAST_STRAND_JUMP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast-x86.h"

namespace fast_blocks::x86_code {

constexpr bool register_jump_form(unsigned op) {
  return op == op_JR_SPECIAL || op == op_JALR_SPECIAL;
}

// The jumps a register jump leaves for the writer to fill (rel32 fields):
// from the code to the side's give-back (at its start) and to its head
// path (at slow, from its start), and from the side to the shared tail,
// with the head's entry in rax.
struct register_jump {
  std::vector<unsigned char *> to_slow;
  unsigned char *to_give_back;
  size_t slow;
  unsigned char *to_tail;
};

// Writes the jump of e through in's code, its side at side; head is the
// block head's handler, countdown the countdown's offset in c.
inline register_jump write_register_jump(inline_writer &in, writer &side, fast_ctx &c,
                                         const fast_entry &e, fast_fn head, uint32_t countdown) {
  static_assert(offsetof(fast_page, base) == 0 && sizeof(address_word) == 4);
  static_assert(offsetof(fast_entry, code) == 40 && offsetof(fast_entry, run) == 24);
  static_assert(sizeof(fast_entry) == 48 && page_cache_lines == 64 && page_bits == 12);
  writer &w = in.x.w;
  register_jump j{};
  const unsigned char *const side_start = side.at;
  in.get(h_ax, e.rs);  // eax = target (rs before the link)
  if (e.op == op_JALR_SPECIAL && e.rd != 0) {
    w.bytes({0x41, 0xc7, 0x45, uint8_t(4 * e.rd)});  // mov dword [r13 + 4 rd], pc + 8
    w.u32(e.pc + 8);
  }
  const auto jump_slow = [&](uint8_t cc) {  // jcc slow
    w.bytes({0x0f, cc});
    j.to_slow.push_back(w.at);
    w.u32(0);
  };
  w.bytes({0xa8, 0x03});  // test al, 3
  jump_slow(0x85);
  w.bytes({0x89, 0xc1, 0xc1, 0xe9, 0x0c, 0x83, 0xe1, 0x3f});  // ecx = line of the page
  w.bytes({0x48, 0xba});                                      // mov rdx, recent
  w.ptr(&c.fe.recent[0]);
  w.bytes({0x48, 0x8b, 0x14, 0xca});  // mov rdx, [rdx + 8 rcx]
  w.bytes({0x48, 0x85, 0xd2});        // test rdx, rdx
  jump_slow(0x84);
  w.bytes({0x89, 0xc1, 0x81, 0xe1});  // ecx = target & ~(page_size - 1)
  w.u32(~(page_size - 1));
  w.bytes({0x3b, 0x0a});  // cmp ecx, [rdx] (the page's base)
  jump_slow(0x85);
  w.bytes({0x89, 0xc1, 0x81, 0xe1});  // ecx = target & (page_size - 4)
  w.u32(page_size - 4);
  w.bytes({0x48, 0x8d, 0x0c, 0x49});  // lea rcx, [rcx + 2 rcx]
  w.bytes({0x48, 0x8d, 0x94, 0x8a});  // lea rdx, [rdx + 4 rcx + e]: the entry
  w.u32(uint32_t(offsetof(fast_page, e)));
  w.bytes({0x48, 0x8b, 0x4a, 0x28});  // mov rcx, [rdx + 40] (its code)
  w.bytes({0x48, 0x85, 0xc9});        // test rcx, rcx
  jump_slow(0x84);
  w.bytes({0x0f, 0xb7, 0x72, 0x18});  // movzx esi, word [rdx + 24] (its run)
  in.x.ctx(0x29, h_si, countdown);  // sub [r12 + countdown], esi
  w.bytes({0x0f, 0x88});  // js give back
  j.to_give_back = w.at;
  w.u32(0);
  w.bytes({0xff, 0xe1});  // jmp rcx
  // On the side: the charge given back, and the block head at the target.
  x86{side}.ctx(0x01, h_si, countdown);  // add [r12 + countdown], esi
  j.slow = size_t(side.at - side_start);
  const auto at = [&](const void *field) {
    return uint32_t(reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(&c));
  };
  side.bytes({0x41, 0x89, 0x84, 0x24});  // mov [r12 + head.pc], eax
  side.u32(at(&c.head.pc));
  side.bytes({0x48, 0xb9});  // mov rcx, head
  side.ptr(reinterpret_cast<const void *>(head));
  side.bytes({0x49, 0x89, 0x8c, 0x24});  // mov [r12 + head.fn], rcx
  side.u32(at(&c.head.fn));
  side.bytes({0x48, 0xb8});  // mov rax, &c.head
  side.ptr(&c.head);
  side.bytes({0xe9});  // jmp shared tail
  j.to_tail = side.at;
  side.u32(0);
  return j;
}

}  // namespace fast_blocks::x86_code

#endif
