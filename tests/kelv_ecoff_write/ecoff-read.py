#!/usr/bin/env python3
"""A reader of MIPS ECOFF objects, executables and archives, independent of
the library, for checking what the library writes: it dumps the headers,
sections, relocations, symbolic header, file descriptors and symbols (and
an archive's members and hashed symbol map) in the text form the library
test prints, and refuses a file whose sizes, offsets, counts or indexes do
not add up (exit status 1, with the reason on stderr).

Usage: ecoff-read.py FILE
"""
import struct
import sys


class Bad(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Bad(what)


# Relocation types: name and field width in bytes.
RELOC_TYPES = {0: ("IGNORE", 1), 1: ("REFHALF", 2), 2: ("REFWORD", 4), 3: ("JMPADDR", 4),
               4: ("REFHI", 4), 5: ("REFLO", 4), 6: ("GPREL", 4), 7: ("LITERAL", 4),
               12: ("PCREL16", 4), 13: ("RELHI", 4), 14: ("RELLO", 4), 22: ("SWITCH", 4)}
# Section numbers of relocations that are not against an external symbol.
RELOC_SECTIONS = ["*ABS*", ".text", ".rdata", ".data", ".sdata", ".sbss", ".bss", ".init",
                  ".lit8", ".lit4", ".xdata", ".pdata", ".fini", ".lita", "*ABS*", ".rconst"]
# File-header magic numbers of MIPS: big-endian and little-endian ones.
MAGIC_BIG = {0x160, 0x163, 0x140}
MAGIC_LITTLE = {0x162, 0x166, 0x142}
SC_UNDEFINED = {0, 6, 21}  # scNil, scUndefined, scSUndefined
ST_EXTERNAL_DEFS = {1, 5, 6}  # stGlobal, stLabel, stProc


class Reader:
    def __init__(self, data, big):
        self.data = data
        self.e = ">" if big else "<"

    def slice(self, off, size, what):
        need(off >= 0 and size >= 0 and off + size <= len(self.data), what + " lies past the end")
        return self.data[off:off + size]

    def u(self, fmt, off, what):
        return struct.unpack(self.e + fmt, self.slice(off, struct.calcsize(fmt), what))


def cstring(block, off, what):
    need(0 <= off < len(block), what + ": string offset out of range")
    end = block.find(b"\0", off)
    need(end >= 0, what + ": string not terminated")
    return block[off:end].decode("latin-1")


def read_object(data):
    """The dump lines of one object, or Bad."""
    need(len(data) >= 20, "file header truncated")
    (m_le,) = struct.unpack("<H", data[:2])
    (m_be,) = struct.unpack(">H", data[:2])
    if m_le in MAGIC_LITTLE:
        big = False
    elif m_be in MAGIC_BIG:
        big = True
    else:
        raise Bad("not a MIPS ECOFF file")
    r = Reader(data, big)
    out = ["object " + ("big" if big else "little")]
    magic, nscns, _timdat, symptr, nsyms, opthdr, fflags = r.u("HHIIIHH", 0, "file header")
    out.append("filehdr magic 0x%x nscns %d symptr 0x%x nsyms %d opthdr %d flags 0x%x"
               % (magic, nscns, symptr, nsyms, opthdr, fflags))
    need(opthdr in (0, 56), "optional header of %d bytes" % opthdr)
    if opthdr:
        f = r.u("hhIIIIIIIIIIIII", 20, "optional header")
        out.append("aouthdr magic 0x%x vstamp %d tsize 0x%x dsize 0x%x bsize 0x%x entry 0x%x "
                   "text_start 0x%x data_start 0x%x bss_start 0x%x gprmask 0x%x "
                   "cprmask 0x%x 0x%x 0x%x 0x%x gp 0x%x" % f)

    sections = []
    for i in range(nscns):
        at = 20 + opthdr + 40 * i
        raw = r.slice(at, 8, "section header")
        name = raw.split(b"\0", 1)[0].decode("latin-1")
        paddr, vaddr, size, scnptr, relptr, lnnoptr, nreloc, nlnno, sflags = \
            r.u("IIIIIIHHI", at + 8, "section header")
        if scnptr != 0:
            r.slice(scnptr, size, "contents of " + name)
        if nreloc:
            r.slice(relptr, 8 * nreloc, "relocations of " + name)
        sections.append((name, vaddr, size, relptr, nreloc))
        out.append("section %s vma 0x%x lma 0x%x size 0x%x at 0x%x relocs %d at 0x%x lines %d at 0x%x"
                   % (name, vaddr, paddr, size, scnptr, nreloc, relptr, nlnno, lnnoptr))

    externals = []
    if symptr == 0:
        need(nsyms == 0, "symbols without a symbolic header")
    else:
        need(nsyms == 96, "symbolic header of %d bytes" % nsyms)
        h = r.u("hh" + "I" * 23, symptr, "symbolic header")
        need(h[0] == 0x7009, "symbolic header magic 0x%x" % (h[0] & 0xffff))
        (vstamp, iline, cbline, cbline_off, idn, dn_off, ipd, pd_off, isym, sym_off, iopt, opt_off,
         iaux, aux_off, iss, ss_off, issext, ssext_off, ifd, fd_off, crfd, rfd_off, iext,
         ext_off) = h[1:]
        for count, at, size, what in [(cbline, cbline_off, 1, "line numbers"),
                                      (idn, dn_off, 8, "dense numbers"),
                                      (ipd, pd_off, 52, "procedures"),
                                      (isym, sym_off, 12, "local symbols"),
                                      (iopt, opt_off, 12, "optimisation records"),
                                      (iaux, aux_off, 4, "auxiliary entries"),
                                      (iss, ss_off, 1, "local strings"),
                                      (issext, ssext_off, 1, "external strings"),
                                      (ifd, fd_off, 72, "file descriptors"),
                                      (crfd, rfd_off, 4, "relative file descriptors"),
                                      (iext, ext_off, 16, "external symbols")]:
            need(count < 0x80000000, what + ": negative count")
            if count:
                r.slice(at, count * size, what)
        out.append("symhdr vstamp %d lines %d bytes %d dn %d pd %d sym %d opt %d aux %d ss %d "
                   "ssext %d fd %d rfd %d ext %d" % (vstamp, iline, cbline, idn, ipd, isym, iopt,
                                                     iaux, iss, issext, ifd, crfd, iext))
        ss = data[ss_off:ss_off + iss] if iss else b""
        ssext = data[ssext_off:ssext_off + issext] if issext else b""

        def symr(at):
            siss, value, bits = r.u("iII", at, "symbol")
            if big:
                st, sc, index = bits >> 26, (bits >> 21) & 0x1f, bits & 0xfffff
            else:
                st, sc, index = bits & 0x3f, (bits >> 6) & 0x1f, bits >> 12
            return siss, value, st, sc, index

        for i in range(iext):
            at = ext_off + 16 * i
            b1 = data[at]
            (efd,) = r.u("h", at + 2, "external symbol")
            need(efd == -1 or 0 <= efd < ifd, "external %d: file index %d" % (i, efd))
            siss, value, st, sc, index = symr(at + 4)
            name = cstring(ssext, siss, "external %d" % i)
            weak = (b1 & 0x20) if big else (b1 & 0x04)
            externals.append((name, st, sc))
            out.append("ext %s value 0x%x st %d sc %d index %d ifd %d weak %d"
                       % (name, value, st, sc, index, efd, 1 if weak else 0))

        local_lines = []
        for i in range(ifd):
            at = fd_off + 72 * i
            (adr, rss, issbase, cbss, isymbase, csym, ilinebase, cline, ioptbase, copt) = \
                r.u("IiIIIIIIII", at, "file descriptor")
            ipdfirst, cpd = r.u("Hh", at + 40, "file descriptor")
            iauxbase, caux, rfdbase, fcrfd = r.u("IIII", at + 44, "file descriptor")
            fline_off, fcbline = r.u("II", at + 64, "file descriptor")
            what = "file descriptor %d" % i
            need(issbase + cbss <= iss, what + ": strings past the local strings")
            need(isymbase + csym <= isym, what + ": symbols past the local symbols")
            need(ilinebase + cline <= iline, what + ": lines past the line entries")
            need(ioptbase + copt <= iopt, what + ": past the optimisation records")
            need(cpd >= 0 and ipdfirst + cpd <= ipd, what + ": procedures past the table")
            need(iauxbase + caux <= iaux, what + ": past the auxiliary entries")
            need(rfdbase + fcrfd <= crfd, what + ": past the relative file descriptors")
            need(fline_off + fcbline <= cbline, what + ": line data past the line numbers")
            strings = ss[issbase:issbase + cbss]
            name = cstring(strings, rss, what) if rss != -1 else ""
            out.append("fdr %s adr 0x%x syms %d lines %d procs %d aux %d"
                       % (name, adr, csym, cline, cpd, caux))
            for j in range(csym):
                siss, value, st, sc, index = symr(sym_off + 12 * (isymbase + j))
                lname = cstring(strings, siss, "%s: symbol %d" % (what, j))
                local_lines.append("local %s value 0x%x st %d sc %d index %d"
                                   % (lname, value, st, sc, index))
        out.extend(local_lines)

    for name, vaddr, size, relptr, nreloc in sections:
        for k in range(nreloc):
            what = "%s: relocation %d" % (name, k)
            rvaddr, = r.u("I", relptr + 8 * k, what)
            b = data[relptr + 8 * k + 4:relptr + 8 * k + 8]
            if big:
                index = (b[0] << 16) | (b[1] << 8) | b[2]
                ext, rtype = b[3] & 0x01, (b[3] & 0x3e) >> 1
                need(b[3] & 0xc0 == 0, what + ": reserved bits set")
            else:
                index = b[0] | (b[1] << 8) | (b[2] << 16)
                ext, rtype = b[3] >> 7, ((b[3] & 0x78) >> 3) | ((b[3] & 0x04) << 2)
                need(b[3] & 0x03 == 0, what + ": reserved bits set")
            need(rtype in RELOC_TYPES, what + ": type %d" % rtype)
            howto, width = RELOC_TYPES[rtype]
            need(vaddr <= rvaddr and rvaddr + width <= vaddr + size, what + ": outside its section")
            if ext:
                need(index < len(externals), what + ": symbol %d past the externals" % index)
                target = externals[index][0]
            elif rtype == 22 or rtype in (13, 14):
                # An offset within the text, not a section number.
                index = index - (1 << 24) if index & 0x800000 else index
                target = ".text"
            else:
                need(index < len(RELOC_SECTIONS), what + ": section number %d" % index)
                target = RELOC_SECTIONS[index]
            out.append("reloc %s 0x%x %s ext %d index %d sym %s"
                       % (name, rvaddr, howto, ext, index, target))
    return out, big, externals


def armap_hash(name, size, hlog):
    """Slot and probe step of a name in a hashed map of 2**hlog slots."""
    if hlog == 0:
        return 0, 0
    def signed(c):
        return c - 256 if c >= 128 else c
    h = signed(name[0]) & 0xffffffff
    for c in name[1:]:
        h = ((((h << 5) | (h >> 27)) & 0xffffffff) + signed(c)) & 0xffffffff
    h = (h * 0x9dd68ab5) & 0xffffffff
    return h >> (32 - hlog), (h & (size - 1)) | 1


def read_archive(data):
    out = []
    members = []  # (header offset, name, bytes)
    extended = None
    at = 8
    while at < len(data):
        need(at + 60 <= len(data), "member header truncated")
        hdr = data[at:at + 60]
        need(hdr[58:60] == b"`\n", "member header at 0x%x: bad terminator" % at)
        size_text = hdr[48:58].decode("latin-1").strip()
        need(size_text.isdigit(), "member header at 0x%x: bad size" % at)
        size = int(size_text)
        body = data[at + 60:at + 60 + size]
        need(len(body) == size, "member at 0x%x runs past the end" % at)
        raw_name = hdr[:16].decode("latin-1")
        if raw_name.rstrip() in ("//", "ARFILENAMES/"):
            need(extended is None and not members, "misplaced extended name table")
            extended = body
        else:
            if raw_name.startswith("/") and raw_name[1:].strip().isdigit():
                need(extended is not None, "extended name without a table")
                name = cstring(extended.replace(b"\n", b"\0"), int(raw_name[1:]), "extended name")
            else:
                name = raw_name.rstrip(" ")
            if name.endswith("/"):
                name = name[:-1]
            members.append((at, name, body))
        at += 60 + size + (size & 1)
    need(at == len(data), "archive does not end with its last member")
    need(members, "archive without members")

    mapname = members[0][1]
    need(len(mapname) == 15 and mapname.startswith("__________E") and mapname[12] == "E"
         and mapname[14] == "_" and mapname[11] in "BL" and mapname[13] in "BL",
         "no ECOFF symbol map")
    need(mapname[11] == mapname[13], "map of mixed byte orders")
    big = mapname[11] == "B"
    r = Reader(members[0][2], big)
    (slots,) = r.u("I", 0, "map")
    need(slots > 0 and slots & (slots - 1) == 0, "map slot count %d is no power of two" % slots)
    hlog = slots.bit_length() - 1
    (strsize,) = r.u("I", 4 + 8 * slots, "map")
    need(8 + 8 * slots + strsize == len(r.data), "map size does not add up")
    need(strsize % 2 == 0, "map strings of odd size")
    strings = r.data[8 + 8 * slots:]
    out.append("archive %s map slots %d strings %d" % ("big" if big else "little", slots, strsize))

    objects = {}
    dumps = []
    for hdr_at, name, body in members[1:]:
        lines, obig, externals = read_object(body)
        need(obig == big, "member %s of the other byte order" % name)
        objects[hdr_at] = (name, externals)
        dumps.append("member %s size %d" % (name, len(body)))
        dumps.extend(lines)
    # Every used slot names a member that defines the symbol, at the slot
    # its hash and probe sequence lead to; every definition is in the map.
    mapped = set()
    for k in range(slots):
        offset, filepos = r.u("II", 4 + 8 * k, "map")
        if filepos == 0:
            continue
        name = cstring(strings, offset, "map slot %d" % k)
        need(filepos in objects, "map slot %d: no member at 0x%x" % (k, filepos))
        mname, externals = objects[filepos]
        need(any(e[0] == name and e[2] not in SC_UNDEFINED for e in externals),
             "map: %s is not defined by %s" % (name, mname))
        slot, step = armap_hash(name.encode("latin-1"), slots, hlog)
        for _ in range(slots):
            if slot == k:
                break
            need(r.u("II", 4 + 8 * slot, "map")[1] != 0, "map: %s is not on its probe path" % name)
            slot = (slot + step) & (slots - 1)
        need(slot == k, "map: %s is not on its probe path" % name)
        mapped.add((name, filepos))
        out.append("mapsym %s %s" % (name, mname))
    for filepos, (mname, externals) in objects.items():
        for name, st, sc in externals:
            if st in ST_EXTERNAL_DEFS and sc not in SC_UNDEFINED:
                need((name, filepos) in mapped, "map lacks %s of %s" % (name, mname))
    return out + dumps


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: ecoff-read.py FILE\n")
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        lines = read_archive(data) if data.startswith(b"!<arch>\n") else read_object(data)[0]
    except Bad as e:
        sys.stderr.write("ecoff-read: %s: %s\n" % (sys.argv[1], e))
        return 1
    sys.stdout.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
