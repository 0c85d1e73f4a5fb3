#!/usr/bin/env python3
"""The PC's 8x16 glyphs for all 256 codes, taken from the console fonts of Debian's
console-setup-linux (PSF with a Unicode table), and the code page 437 glyph of every
code as Unicode.

    make_font.py FONT_DIR OUT_FONT OUT_GLYPHS

OUT_FONT: 256 x 16 bytes, one byte per glyph row, bit 7 the leftmost pixel.
OUT_GLYPHS: a JSON array of 256 code points.
"""
import glob
import gzip
import json
import os
import sys

# The control codes as the PC draws them, then ASCII, the house, and the upper half.
LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
       0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
       0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
       0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
GLYPHS = LOW + list(range(0x20, 0x7F)) + [0x2302] + [
    ord(bytes([code]).decode('cp437')) for code in range(0x80, 0x100)]
# The pointers (16, 17) are in no font under their own code points; the triangles are.
STAND_INS = {0x25BA: 0x25B6, 0x25C4: 0x25C0}


def read_psf1(data):
    mode, char_size = data[2], data[3]
    length = 512 if mode & 1 else 256
    if char_size != 16 or not mode & 2:
        return {}
    table = data[4 + length * char_size:]
    words = [int.from_bytes(table[i:i + 2], 'little') for i in range(0, len(table) - 1, 2)]
    glyphs = {}
    index = 0
    in_sequence = False
    for word in words:
        if word == 0xFFFF:
            index += 1
            in_sequence = False
        elif word == 0xFFFE:
            in_sequence = True
        elif not in_sequence and index < length:
            glyphs.setdefault(word, data[4 + index * char_size:4 + (index + 1) * char_size])
    return glyphs


def read_psf2(data):
    fields = [int.from_bytes(data[i:i + 4], 'little') for i in range(4, 32, 4)]
    _, header_size, flags, length, char_size, height, width = fields
    if (width, height) != (8, 16) or not flags & 1:
        return {}
    table = data[header_size + length * char_size:]
    glyphs = {}
    index = 0
    pos = 0
    while index < length and pos < len(table):
        end = table.index(0xFF, pos)
        entry = table[pos:end]
        pos = end + 1
        # Single code points come first; sequences (after 0xFE) are not used here.
        singles = entry.split(b'\xfe')[0].decode('utf-8', errors='ignore')
        bitmap = data[header_size + index * char_size:header_size + (index + 1) * char_size]
        for ch in singles:
            glyphs.setdefault(ord(ch), bitmap)
        index += 1
    return glyphs


def ink(bitmap):
    return sum(bin(row).count('1') for row in bitmap)


def read_font(path):
    """Code point -> 16-byte glyph of one console font (PSF 1 or 2, gzipped)."""
    data = gzip.open(path).read()
    if data[:2] == b'\x36\x04':
        return read_psf1(data)
    if data[:4] == b'\x72\xb5\x4a\x86':
        return read_psf2(data)
    return {}


def main():
    font_dir, out_font, out_glyphs = sys.argv[1:4]
    paths = sorted(p for p in glob.glob(os.path.join(font_dir, '*-VGA16.psf.gz'))
                   if 'Terminus' not in os.path.basename(p))
    # Uni2 first: it holds most of the PC set; the others fill in what it lacks.
    paths.sort(key=lambda p: not os.path.basename(p).startswith('Uni2-'))
    known = {}
    for path in paths:
        for cp, bitmap in read_font(path).items():
            # The pointers: some fonts draw an arrow there, the PC a solid triangle.
            if cp in STAND_INS.values() and cp in known and ink(bitmap) > ink(known[cp]):
                known[cp] = bitmap
            known.setdefault(cp, bitmap)
    font = bytearray()
    missing = []
    for code, cp in enumerate(GLYPHS):
        if code in (0x00, 0x20, 0xFF):
            font += bytes(16)
            continue
        bitmap = known.get(STAND_INS[cp]) if cp in STAND_INS else known.get(cp)
        if bitmap is None:
            missing.append(code)
            bitmap = bytes(16)
        font += bitmap
    if missing:
        sys.exit('no glyph for codes %s in %s' % (missing, font_dir))
    with open(out_font, 'wb') as f:
        f.write(font)
    with open(out_glyphs, 'w') as f:
        json.dump(GLYPHS, f)


main()
