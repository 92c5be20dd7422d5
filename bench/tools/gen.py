#!/usr/bin/env python3
"""Writes the inputs that bench/tools/run times the tools on, as MIPS
assembly assembled by clang (each input made once; an existing one is kept):

  gen.py DIR objects N      DIR/objects-N/o0.o .. o(N-1).o and start.o: N
                            objects of 20 C functions (with debug
                            information), each calling the next, the last
                            one the first of the next object
  gen.py DIR big K          DIR/big-K.o: one object of K functions f_0 ..
  gen.py DIR shared K       DIR/shared-K.o: K global data words whose names
                            end alike (many the tail of another)
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

CLANG = ['clang', '--target=mipsel-unknown-elf', '-march=mips32', '-fno-pic',
         '-mno-abicalls', '-c']


def assemble(text, out, language='assembler', flags=()):
    tmp = out + '.tmp'
    subprocess.run(CLANG + list(flags) + ['-x', language, '-', '-o', tmp],
                   input=text.encode(), check=True)
    os.replace(tmp, out)


def functions(names, callees):
    lines = ['\t.text', '\t.set noreorder']
    for name, callee in zip(names, callees):
        lines += [f'\t.globl {name}', f'\t.type {name},@function', f'{name}:',
                  f'\tjal {callee}', '\tnop', '\tjr $ra', '\tnop',
                  f'\t.size {name},.-{name}']
    return '\n'.join(lines) + '\n'


def objects(root, n):
    d = os.path.join(root, f'objects-{n}')
    os.makedirs(d, exist_ok=True)

    def one(i):
        out = os.path.join(d, f'o{i}.o')
        if os.path.exists(out):
            return
        # C with debug information, as a compiler's objects come.
        names = [f'm{i}_f{j}' for j in range(20)]
        callees = names[1:] + [f'm{(i + 1) % n}_f0']
        lines = [f'int {c}(int);' for c in callees]
        for j, (name, callee) in enumerate(zip(names, callees)):
            lines.append(f'__attribute__((noinline)) int {name}(int x) '
                         f'{{ return {callee}(x + {j}) * 3; }}')
        assemble('\n'.join(lines) + '\n', out, 'c', ['-O1', '-g'])

    with ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(one, range(n)))
    start = os.path.join(d, 'start.o')
    if not os.path.exists(start):
        assemble(functions(['_start'], ['m0_f0']), start)


def big(root, k):
    out = os.path.join(root, f'big-{k}.o')
    if os.path.exists(out):
        return
    names = [f'f_{i}' for i in range(k)]
    text = functions(['_start'] + names, names + ['_start'])
    assemble(text, out)


def shared(root, k):
    out = os.path.join(root, f'shared-{k}.o')
    if os.path.exists(out):
        return
    # A number before a common ending: "12_shared_name_end" is also the
    # tail of "112_shared_name_end".
    lines = ['\t.data']
    for i in range(k):
        name = f'{i}_shared_name_end'
        lines += [f'\t.globl "{name}"', f'\t.type "{name}",@object', f'"{name}":',
                  '\t.word 0', f'\t.size "{name}",4']
    assemble('\n'.join(lines) + '\n', out)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    root, kind, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(root, exist_ok=True)
    {'objects': objects, 'big': big, 'shared': shared}[kind](root, count)


if __name__ == '__main__':
    main()
