#!/usr/bin/env python3
"""Writes the page's PNG images and the window icon from the pixel maps below.

Each map is text: one character per pixel, '.' is transparent, every other
character is a colour of PALET. Large images are put together from small maps
(the scene from tiles), so every pixel still comes from a map in this file.
Run from anywhere: python3 arayuz/araclar/resimler.py [folder]
"""

import math
import os
import struct
import sys
import zlib

# the images go beside the page, or into the folder given as the one argument
HEDEF = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(os.path.dirname(__file__), ".."))

PALET = {
    "k": (0x18, 0x0A, 0x30, 255),  # ink outline
    "w": (0xF4, 0xF0, 0xFF, 255),  # snow, white
    "b": (0xC9, 0xD4, 0xF5, 255),  # snow shade
    "n": (0x8E, 0x9B, 0xD8, 255),  # deep snow shade
    "c": (0x40, 0xE2, 0xD6, 255),  # accent cyan
    "d": (0x1F, 0x9E, 0xA0, 255),  # dark cyan
    "v": (0xB2, 0x66, 0xFF, 255),  # violet
    "p": (0x7E, 0x40, 0xCC, 255),  # dark violet
    "g": (0x1B, 0x4D, 0x4A, 255),  # pine green
    "h": (0x12, 0x33, 0x38, 255),  # dark pine
    "r": (0x3A, 0x2A, 0x4A, 255),  # trunk, rock
    "s": (0x2A, 0x2F, 0x66, 255),  # hill far
    "t": (0x20, 0x24, 0x52, 255),  # hill near
    "y": (0xFF, 0xD1, 0x66, 255),  # window light, warning yellow
    "o": (0xFF, 0x80, 0x98, 255),  # cheeks
    "z": (0x0D, 0x0F, 0x24, 255),  # page background
}


def png_yaz(ad, genislik, yukseklik, pikseller):
    """pikseller: list of rows, each a list of RGBA tuples."""
    ham = bytearray()
    for satir in pikseller:
        ham.append(0)
        for r, g, b, a in satir:
            ham += bytes((r, g, b, a))

    def parca(tur, veri):
        govde = tur + veri
        return struct.pack(">I", len(veri)) + govde + struct.pack(">I", zlib.crc32(govde) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", genislik, yukseklik, 8, 6, 0, 0, 0)
    veri = b"\x89PNG\r\n\x1a\n" + parca(b"IHDR", ihdr) + parca(b"IDAT", zlib.compress(bytes(ham), 9)) + parca(b"IEND", b"")
    with open(os.path.join(HEDEF, ad), "wb") as f:
        f.write(veri)


def harita(metin):
    satirlar = [s for s in metin.strip("\n").split("\n")]
    gen = max(len(s) for s in satirlar)
    return [s.ljust(gen, ".") for s in satirlar]


def tuval(gen, yuk):
    return [[None] * gen for _ in range(yuk)]


def bas(t, hrt, x0, y0, olcek=1):
    for y, satir in enumerate(hrt):
        for x, ch in enumerate(satir):
            if ch == ".":
                continue
            for dy in range(olcek):
                for dx in range(olcek):
                    yy, xx = y0 + y * olcek + dy, x0 + x * olcek + dx
                    if 0 <= yy < len(t) and 0 <= xx < len(t[0]):
                        t[yy][xx] = ch


def bitir(t):
    return [[PALET[ch] if ch else (0, 0, 0, 0) for ch in satir] for satir in t]


# --- mascot "Boli": a snowball with a cyan scarf, 18 x 18 -------------------
MASKOT = harita("""
......kkkkkk......
....kkwwwwwwkk....
...kwwwwwwwwwwk...
..kwwwwwwwwwwwbk..
..kwwkkwwwwkkwbk..
.kwwwkkwwwwkkwwbk.
.kwwwwwwwwwwwwwbk.
.kwowwwkkkkwwowbk.
.kwwwwwwkkwwwwwbk.
.kccccccccccccccck
.kdccccccccccccdk.
..kwwwwwwkcckwbk..
..kwwwwwwkcdkbbk..
..kbwwwwwwkkwbbk..
...kbbwwwwwwbbk...
....kkbbbbbbkk....
.....kkk..kkk.....
..................
""")

# --- application symbol: a snowy peak in a cyan frame, 16 x 16 ---------------
SIMGE = harita("""
kkkkkkkkkkkkkkkk
kccccccccccccccк
kczzzzzzzzzzzzck
kczzzzvzzzzzzzck
kczzzzzzzkzzzzck
kczzzzzzkwkzzzck
kczzzzzkwwbkzzck
kczzzzkwwkbbkzck
kczzzkwkktkbnkck
kczzkkkttttkkkck
kczktttttttttkck
kcktttttttttttkk
kcssssssssssssck
kccccccccccccccк
kddddddddddddddk
kkkkkkkkkkkkkkkk
""".replace("к", "k"))

# --- word mark "TARVOSEN", 7 x 10 letters on a 68 x 14 image ----------------
HARFLER = {
    "T": ["wwwwwww", "wwwwwww", "..www..", "..www..", "..www..", "..www..", "..www..", "..www..", "..bbb..", "..bbb.."],
    "A": [".wwwww.", "wwwwwww", "www.www", "www.www", "wwwwwww", "wwwwwww", "www.www", "www.www", "bbb.bbb", "bbb.bbb"],
    "R": ["wwwwww.", "wwwwwww", "www.www", "www.www", "wwwwww.", "wwwwww.", "www.www", "www.www", "bbb.bbb", "bbb.bbb"],
    "V": ["www.www", "www.www", "www.www", "www.www", "www.www", "www.www", ".wwwww.", ".wwwww.", "..bbb..", "..bbb.."],
    "O": [".wwwww.", "wwwwwww", "www.www", "www.www", "www.www", "www.www", "www.www", "wwwwwww", "bbbbbbb", ".bbbbb."],
    "S": [".wwwwww", "wwwwwww", "www....", "wwwwww.", ".wwwwww", "....www", "....www", "wwwwwww", "bbbbbbb", "bbbbbb."],
    "E": ["wwwwwww", "wwwwwww", "www....", "wwwwww.", "wwwwww.", "www....", "www....", "wwwwwww", "bbbbbbb", "bbbbbbb"],
    "N": ["www.www", "wwww.ww", "wwwwwww", "wwwwwww", "www.www", "www.www", "www.www", "www.www", "bbb.bbb", "bbb.bbb"],
}


def logo():
    t = tuval(68, 14)
    x = 2
    for h in "TARVOSEN":
        hrt = HARFLER[h]
        # ink outline: one pixel around every letter pixel, drawn first
        for y, satir in enumerate(hrt):
            for dx, ch in enumerate(satir):
                if ch != ".":
                    for oy in (-1, 0, 1, 2):
                        for ox in (-1, 0, 1):
                            yy, xx = 1 + y + oy, x + dx + ox
                            if 0 <= yy < 14 and 0 <= xx < 68 and t[yy][xx] is None:
                                t[yy][xx] = "k"
        bas(t, hrt, x, 1)
        x += 8
    return t


# --- snow edge along the top of cards, 96 x 7 ---------------------------------
def kar_ust():
    t = tuval(96, 7)
    # one 24-pixel period of drips, repeated four times
    damla = [3, 4, 3, 2, 2, 3, 5, 6, 5, 3, 2, 2, 3, 3, 4, 3, 2, 2, 3, 4, 5, 4, 3, 2]
    for x in range(96):
        d = damla[x % 24]
        for y in range(d):
            t[y][x] = "w" if y < d - 1 else "b"
        t[d][x] = "k" if d < 7 else t[d - 1][x]
    return t


# --- the scene strip, 640 x 120: hills, pines and one lit cabin -------------
CAM = harita("""
.....k.....
....kgk....
...kgggk...
..kwggggk..
...kgggk...
..kggwggk..
.kgggggwgk.
..kgggggk..
.kwggggggk.
kggggwgggwk
.kggggggggk
kgwgggggggkk
kkkkkrkkkkk.
....krk....
""")

KULUBE = harita("""
......kkkkkkk.......
.....kwwwwwwwk......
....kwwwwwwwwwk.....
...kwwwwwwwwwwwk....
..kbbbbbbbbbbbbbk...
.kkkkkkkkkkkkkkkkk..
..krrrrrrrrrrrrrk...
..krkkkrrrrrkkkrk...
..krkyykrrrrkyykk...
..krkyykrrkkkyykk...
..krkkkkrrkykkkkk...
..krrrrrrrkykrrrk...
..krrrrrrrkykrrrk...
.kkkkkkkkkkkkkkkkk..
""")


def sahne():
    gen, yuk = 640, 120
    t = tuval(gen, yuk)

    def tepe(x, taban, genlik, dalga1, dalga2):
        return int(taban - genlik * (0.6 * math.sin(x / dalga1) + 0.4 * math.sin(x / dalga2 + 1.3)))

    # far hills, then near hills with a snow cap
    for x in range(gen):
        uzak = tepe(x, 70, 14, 47.0, 19.0)
        for y in range(max(uzak, 0), yuk):
            t[y][x] = "s"
        t[max(uzak, 0)][x] = "n"
    for x in range(gen):
        yakin = tepe(x, 92, 9, 61.0, 23.0)
        for y in range(yakin, yuk):
            t[y][x] = "t"
        for y in range(yakin, min(yakin + 3, yuk)):
            t[y][x] = "w" if y < yakin + 2 else "b"
        t[yakin - 1][x] = "k"
    # ground snow at the bottom with a ragged edge
    for x in range(gen):
        kenar = 104 + (0 if (x // 7) % 3 else 1) + (1 if (x // 13) % 4 == 0 else 0)
        t[kenar - 1][x] = "k"
        for y in range(kenar, yuk):
            t[y][x] = "w" if y < kenar + 5 else ("b" if (x + y) % 9 else "n")
    # pines along the ground, one cabin
    for i, x in enumerate(range(8, gen, 37)):
        if 292 <= x <= 340:
            continue
        y = 104 - len(CAM) + (i % 3)
        bas(t, CAM, x + (i * 11) % 9, y)
    bas(t, KULUBE, 300, 104 - len(KULUBE) + 1)
    return t


def main():
    png_yaz("maskot.png", 18, 18, bitir(tuval_harita(MASKOT)))
    simge64 = tuval(64, 64)
    bas(simge64, SIMGE, 0, 0, 4)
    png_yaz("simge.png", 64, 64, bitir(simge64))
    simge128 = tuval(128, 128)
    bas(simge128, SIMGE, 0, 0, 8)
    png_yaz("uygulama-simgesi-128.png", 128, 128, bitir(simge128))
    png_yaz("logo.png", 68, 14, bitir(logo()))
    png_yaz("kar-ust.png", 96, 7, bitir(kar_ust()))
    png_yaz("sahne.png", 640, 120, bitir(sahne()))


def tuval_harita(hrt):
    t = tuval(len(hrt[0]), len(hrt))
    bas(t, hrt, 0, 0)
    return t


if __name__ == "__main__":
    main()
