#!/usr/bin/env python3
"""Draws the pictures of DLGSVC and RESPACK as pixel blocks of resource scripts.

    python3 resources/tools/pictures.py

rewrites resources/dlgsvc/pictures.rc, resources/respack/pictures.rc and
resources/propui/pictures.rc. The
scripts are the sources the build compiles; this only saves drawing them by
hand. Every picture is drawn from simple shapes, deterministically.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Colours, one character each in the pixel blocks.
PALETTE = {
    '.': 'FF00FF',  # background: made transparent (the top-left pixel's colour)
    'K': '000000', 'W': 'FFFFFF', 'g': 'C0C0C0', 'G': '808080', 'd': '404040',
    'B': '1F3F9F', 'b': '6F8FDF', 'l': 'DDE6F8',  # brand blues
    'C': '00A0E0', 'M': 'E0007F', 'Y': 'F0D000',  # inks
    'R': 'D02020', 'r': 'F08080', 'O': 'F09000', 'N': '207F20', 'n': '80C080',
    'p': 'F8F8F0', 'P': 'D8D8D0',  # paper and its shade
    # Key colours of the recoloured logo: face, shadow, highlight.
    'f': 'FF00FF', 's': '800080', 'h': 'FFC0FF',
}

FONT = {  # 5 x 7
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    ' ': ["00000"] * 7,
    '!': ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    '?': ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    '3': ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    'x': ["00000", "00000", "10001", "01010", "00100", "01010", "10001"],
}


class Canvas:
    def __init__(self, w, h, bg='.'):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # filled, inclusive
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r // 2:
                    self.set(x, y, c)

    def text(self, x, y, s, c, scale=1, bold=False):
        for ch in s:
            g = FONT[ch]
            for gy, row in enumerate(g):
                for gx, bit in enumerate(row):
                    if bit == '1':
                        x0, y0 = x + gx * scale, y + gy * scale
                        self.rect(x0, y0, x0 + scale - 1 + bold, y0 + scale - 1, c)
            x += (6 + bold) * scale
        return x

    def blit(self, other, x, y):
        for yy in range(other.h):
            for xx in range(other.w):
                self.set(x + xx, y + yy, other.px[yy][xx])

    def block(self, kind, rid, comment):
        used = sorted({c for row in self.px for c in row})
        out = [f"# {comment}", f"{kind} {rid} pixels"]
        # An icon's background is where it does not cover.
        out += [f"  colour {c} {'none' if kind == 'icon' and c == '.' else PALETTE[c]}" for c in used]
        out += ["  | " + "".join(row) for row in self.px]
        out.append("end")
        return "\n".join(out) + "\n"


# ---- shared shapes ------------------------------------------------------------

def printer(cv, x, y, w=30, h=16, body='g'):
    """A desktop inkjet printer seen from the front: body, output slot, panel."""
    cv.rect(x, y + 4, x + w - 1, y + h - 1, body)
    cv.frame(x, y + 4, x + w - 1, y + h - 1, 'd')
    cv.rect(x + 4, y, x + w - 5, y + 4, 'G')           # paper tray sticking up
    cv.frame(x + 4, y, x + w - 5, y + 4, 'd')
    cv.rect(x + 3, y + h - 5, x + w - 4, y + h - 4, 'd')  # output slot
    cv.set(x + w - 4, y + 6, 'N')                       # power light
    cv.set(x + w - 6, y + 6, 'N')


def sheet(cv, x, y, w, h, printed=False, fill='p'):
    cv.rect(x, y, x + w - 1, y + h - 1, fill)
    cv.frame(x, y, x + w - 1, y + h - 1, 'G')
    if printed:
        for ly in range(y + 2, y + h - 2, 3):
            cv.line(x + 2, ly, x + w - 3, ly, 'd')


def arrow(cv, x0, y0, x1, y1, c='B'):
    cv.line(x0, y0, x1, y1, c)
    if x1 == x0:
        d = 1 if y1 > y0 else -1
        for i in range(1, 4):
            cv.line(x1 - i, y1 - d * i, x1 + i, y1 - d * i, c)
    else:
        d = 1 if x1 > x0 else -1
        for i in range(1, 4):
            cv.line(x1 - d * i, y1 - i, x1 - d * i, y1 + i, c)


def cartridge(cv, x, y, colour):
    cv.rect(x, y, x + 7, y + 11, 'd')
    cv.rect(x + 1, y + 1, x + 6, y + 8, colour)
    cv.rect(x + 3, y + 10, x + 4, y + 11, 'K')


# ---- DLGSVC's own pictures ----------------------------------------------------------

def logo(keyed, face_colours=None):
    """80 x 20: the CV mark and the BREVANT word, embossed on the button face."""
    face, shadow, hi = face_colours or (('f', 's', 'h') if keyed else ('g', 'G', 'W'))
    cv = Canvas(80, 20, face)
    cv.rect(1, 1, 18, 18, 'B')
    cv.frame(1, 1, 18, 18, 'd')
    cv.line(2, 2, 17, 2, 'b')
    cv.line(2, 2, 2, 17, 'b')
    cv.text(3, 7, "C", 'W', bold=True)
    cv.text(10, 7, "V", 'W', bold=True)
    cv.text(23, 4, "BREVANT", 'B', bold=True)
    cv.line(23, 14, 77, 14, shadow)
    cv.line(23, 15, 77, 15, hi)
    for i, c in enumerate("CMY"):
        cv.rect(60 + i * 6, 17, 64 + i * 6, 18, c)
    return cv


def second_picture():
    """112 x 23: the printing system's name beside a printer."""
    cv = Canvas(112, 23)
    printer(cv, 1, 3, 26, 17)
    sheet(cv, 7, 0, 14, 6, True)
    cv.text(31, 3, "PRINTING", 'B')
    cv.text(31, 13, "SYSTEM", 'G')
    for i, c in enumerate("CMYK"):
        cv.rect(82 + i * 7, 14, 87 + i * 7, 19, c)
    return cv


def keys():
    cv = Canvas(3, 1)
    cv.px[0] = ['f', 's', 'h']
    return cv


def marker():
    """The step marker of the animated guides: a pointing triangle."""
    cv = Canvas(12, 12)
    for i in range(6):
        cv.line(2 + i, 1 + i, 2 + i, 10 - i, 'R')
    return cv


def decoration():
    """The decoration beside the animated guides: a small printer with ink drops."""
    cv = Canvas(48, 40)
    printer(cv, 4, 14, 40, 22)
    sheet(cv, 14, 6, 20, 14, True)
    for i, c in enumerate("CMY"):
        cv.disc(10 + i * 14, 4, 2, c)
    return cv


def pages_grid(cols, rows, w=64, h=48, numbered=True):
    """One sheet holding cols x rows small pages."""
    cv = Canvas(w, h)
    sw, sh = 34, 44
    x0, y0 = (w - sw) // 2, (h - sh) // 2
    sheet(cv, x0, y0, sw, sh)
    cw, ch = (sw - 4) // cols, (sh - 4) // rows
    for r in range(rows):
        for c in range(cols):
            px, py = x0 + 2 + c * cw, y0 + 2 + r * ch
            cv.frame(px, py, px + cw - 2, py + ch - 2, 'B')
            if cw > 6 and ch > 8:
                for ly in range(py + 2, py + ch - 3, 2):
                    cv.line(px + 2, ly, px + cw - 4, ly, 'b')
    return cv


def feature(kind):
    if kind == 'booklet':       # 693: a folded booklet
        cv = Canvas(64, 48)
        sheet(cv, 10, 6, 22, 36, True)
        sheet(cv, 32, 6, 22, 36, True)
        cv.line(32, 4, 32, 43, 'd')
        return cv
    if kind == 'fit':           # 697: a large page shrunk onto the sheet
        cv = Canvas(64, 48)
        sheet(cv, 15, 2, 34, 44)
        cv.frame(20, 8, 43, 39, 'B')
        arrow(cv, 6, 4, 18, 10)
        arrow(cv, 58, 44, 46, 38)
        return cv
    if kind == 'mirror':        # 692: a mirrored picture for transfers
        cv = Canvas(64, 48)
        sheet(cv, 4, 6, 26, 36)
        sheet(cv, 34, 6, 26, 36)
        cv.text(12, 20, "R", 'R')
        for gy, row in enumerate(FONT['R']):
            for gx, bit in enumerate(row):
                if bit == '1':
                    cv.set(46 + (4 - gx), 20 + gy, 'R')
        cv.line(32, 8, 32, 40, 'G')
        return cv
    if kind == 'duplex':        # 689: both sides of a sheet
        cv = Canvas(64, 48)
        sheet(cv, 8, 4, 28, 38, True)
        sheet(cv, 28, 8, 28, 38, True, 'P')
        arrow(cv, 20, 44, 44, 44)
        return cv
    if kind.startswith('poster'):  # 770-773, 793: one page across n x n sheets
        n = int(kind[6:])
        cv = Canvas(64, 48)
        size = 40
        x0, y0 = 12, 4
        cv.rect(x0, y0, x0 + size - 1, y0 + size - 1, 'p')
        cell = size // n
        for i in range(n + 1):
            cv.line(x0 + i * cell, y0, x0 + i * cell, y0 + n * cell, 'G')
            cv.line(x0, y0 + i * cell, x0 + n * cell, y0 + i * cell, 'G')
        cv.disc(x0 + size // 2, y0 + size // 2, size // 3, 'C')
        cv.disc(x0 + size // 2, y0 + size // 2, size // 6, 'Y')
        return cv
    if kind == 'double':        # 793: one page on two sheets
        cv = Canvas(64, 48)
        sheet(cv, 10, 4, 22, 40)
        sheet(cv, 32, 4, 22, 40)
        cv.disc(32, 24, 14, 'M')
        return cv
    if kind == 'banner':        # 681: a banner of joined sheets
        cv = Canvas(64, 48)
        for i in range(4):
            sheet(cv, 2 + i * 15, 10, 16, 24)
        cv.text(6, 19, "BANNER", 'R')
        return cv
    raise ValueError(kind)


# ---- RESPACK's pictures ---------------------------------------------------------------

def event_picture(kind):
    """40 x 40 pictures of the printer events (RESPACK 384 + picture id)."""
    cv = Canvas(40, 40)
    if kind == 'general':
        cv.disc(20, 20, 16, 'R')
        cv.text(17, 14, "!", 'W', 1)
        cv.rect(19, 12, 21, 24, 'W')
        cv.rect(19, 27, 21, 29, 'W')
        return cv
    printer(cv, 2, 12, 36, 24)
    if kind == 'noanswer':
        cv.line(20, 36, 20, 39, 'd')
        cv.line(30, 2, 38, 10, 'R')
        cv.line(38, 2, 30, 10, 'R')
        cv.text(2, 2, "?", 'B')
    elif kind == 'nopaper':
        cv.rect(8, 12, 31, 16, 'W')
        cv.frame(6, 12, 33, 16, 'd')
        arrow(cv, 20, 0, 20, 10, 'R')
    elif kind == 'jam':
        for i in range(6):
            cv.line(10 + i * 4, 2 + (i % 2) * 4, 14 + i * 4, 6 - (i % 2) * 4, 'd')
        sheet(cv, 12, 7, 16, 7)
        cv.line(11, 8, 28, 13, 'R')
    elif kind == 'cover':
        cv.rect(4, 4, 35, 10, 'G')
        cv.frame(4, 4, 35, 10, 'd')
        arrow(cv, 36, 16, 36, 6, 'R')
    elif kind == 'fault':
        cv.disc(30, 8, 7, 'R')
        cv.rect(29, 3, 31, 9, 'W')
        cv.rect(29, 11, 31, 12, 'W')
    elif kind == 'cartridge':
        cartridge(cv, 16, 0, 'C')
        cv.line(8, 2, 12, 6, 'R')
        cv.line(12, 2, 8, 6, 'R')
    elif kind == 'ink':
        cv.disc(20, 6, 5, 'C')
        cv.rect(19, 0, 21, 2, 'C')
        cv.rect(14, 9, 26, 10, 'G')
    elif kind == 'align':
        for i in range(4):
            cv.line(8 + i * 7, 2, 8 + i * 7, 10, 'K')
            cv.line(10 + i * 7, 2, 10 + i * 7, 10, 'C')
    elif kind == 'port':
        cv.rect(14, 0, 25, 6, 'G')
        cv.frame(14, 0, 25, 6, 'd')
        cv.line(20, 7, 20, 11, 'd')
        cv.line(8, 2, 12, 6, 'R')
        cv.line(12, 2, 8, 6, 'R')
    elif kind == 'power':
        cv.disc(20, 6, 5, 'd')
        cv.disc(20, 6, 3, '.')
        cv.rect(19, 0, 21, 5, 'd')
    elif kind == 'service':
        cv.line(10, 10, 28, 0, 'd')
        cv.line(11, 10, 29, 0, 'd')
        cv.disc(29, 2, 3, 'd')
        cv.disc(29, 2, 1, '.')
    elif kind == 'insert':
        cartridge(cv, 16, 0, 'K')
        arrow(cv, 6, 0, 6, 10, 'N')
    elif kind == 'sheet':
        sheet(cv, 10, 0, 20, 12)
        arrow(cv, 34, 0, 34, 10, 'N')
    elif kind == 'inklow':
        for i, c in enumerate("KCMY"):
            cv.rect(6 + i * 8, 2, 11 + i * 8, 10, 'W')
            cv.frame(6 + i * 8, 2, 11 + i * 8, 10, 'd')
            cv.rect(7 + i * 8, 8 - (i == 0) * 5, 10 + i * 8, 9, c)
    else:
        raise ValueError(kind)
    return cv


EVENT_PICTURES = [  # (picture id, kind, what it shows)
    (0x40, 'noanswer', "the printer does not answer"),
    (0x41, 'nopaper', "no paper in the tray"),
    (0x42, 'jam', "a paper jam"),
    (0x43, 'cover', "the cover is open"),
    (0x44, 'fault', "a printer fault"),
    (0x45, 'cartridge', "a print cartridge problem"),
    (0x46, 'ink', "ink running low"),
    (0x47, 'align', "pens to align"),
    (0x48, 'port', "the port or cable"),
    (0x49, 'power', "the printer's power"),
    (0x4A, 'service', "the printer needs service"),
    (0x4B, 'insert', "insert a cartridge"),
    (0x4C, 'sheet', "insert the next sheet"),
    (0x4D, 'inklow', "ink levels"),
]


def duplex_frame(step, variant):
    """60 x 44 frames of the manual two-sided guide."""
    cv = Canvas(60, 44)
    printer(cv, 14, 18, 32, 20)
    if step == 'out':        # the printed pages come out
        sheet(cv, 22, 34, 16, 8, True)
        arrow(cv, 50, 30, 50, 40, 'B')
    elif step == 'take':     # they are taken out
        sheet(cv, 2, 26, 14, 16, True)
        arrow(cv, 20, 30, 8, 30, 'B')
    elif step == 'turn':     # the stack is turned over
        sheet(cv, 2, 4, 14, 16, True, 'P')
        arrow(cv, 18, 12, 30, 4, 'B')
    elif step == 'turned':
        sheet(cv, 2, 4, 14, 16)
        cv.line(2, 2, 15, 2, 'B')
    elif step == 'load':     # and loaded again
        sheet(cv, 22, 4, 16, 14)
        arrow(cv, 46, 2, 46, 14, 'B')
    elif step == 'in':
        sheet(cv, 22, 12, 16, 8)
    elif step == 'press':    # the button is pressed
        cv.rect(40, 2, 56, 10, 'g')
        cv.frame(40, 2, 56, 10, 'd')
        cv.rect(44, 5, 52, 7, 'N')
        arrow(cv, 30, 6, 38, 6, 'B')
    elif step == 'rest':
        sheet(cv, 22, 12, 16, 8)
        cv.rect(40, 2, 56, 10, 'g')
        cv.frame(40, 2, 56, 10, 'd')
    if variant == 'front':   # the second guide feeds from the front
        cv.rect(14, 36, 45, 37, 'G')
    return cv


DUPLEX_FRAMES = [  # id, step, variant
    (101, 'out', 'top'), (102, 'take', 'top'), (103, 'turn', 'top'), (104, 'turned', 'top'),
    (105, 'turned', 'top'), (106, 'turned', 'top'), (107, 'load', 'top'), (108, 'in', 'top'),
    (109, 'in', 'top'), (110, 'in', 'top'), (111, 'rest', 'top'), (112, 'press', 'top'), (113, 'rest', 'top'),
    (114, 'turn', 'front'), (115, 'load', 'front'), (116, 'in', 'front'), (117, 'in', 'front'), (118, 'rest', 'front'),
]


def banner_frame(i):
    """60 x 44 frames of the banner guide: paper unfolds, is fed and prints."""
    cv = Canvas(60, 44)
    if i < 10:            # 121-130: the stack unfolds sheet by sheet
        for k in range(i + 1):
            sheet(cv, 4 + k * 5, 30 - k, 12, 10)
        return cv
    step = i - 10         # 131-140: the banner is fed and prints
    printer(cv, 24, 18, 32, 20)
    for k in range(4):
        sheet(cv, 2 + k * 6 - step, 8 + k * 4, 12, 10, printed=step > 5 and k < step - 5)
    arrow(cv, 18, 6, 28, 6, 'B')
    return cv


def assistant_picture(i, kind):
    """32 x 32 pictures of the print assistant's pages and topics."""
    cv = Canvas(32, 32)
    if kind == 'page':
        cv.rect(2, 2, 29, 29, 'l')
        cv.frame(2, 2, 29, 29, 'B')
        cv.text(13, 12, "1234"[i], 'B')
        return cv
    printer(cv, 1, 12, 30, 18)
    colours = "BCMRNOYG"
    cv.disc(24, 6, 5, colours[i % len(colours)])
    cv.text(22, 3, "?", 'W') if i % 3 == 0 else cv.rect(22, 5, 26, 7, 'W')
    return cv


# ---- PROPUI's own pictures ----------------------------------------------------

def device_picture():
    """96 x 64: the printer with a printed sheet, for the device information page."""
    cv = Canvas(96, 64)
    sheet(cv, 30, 2, 36, 30, True)
    printer(cv, 6, 22, 84, 34)
    for i, c in enumerate("CMYK"):
        cv.rect(14 + i * 8, 44, 19 + i * 8, 47, c if c != 'K' else 'd')
    return cv


def page_icon():
    """32 x 32: a small printer, the icon of the property pages."""
    cv = Canvas(32, 32)
    sheet(cv, 9, 2, 14, 12, True)
    printer(cv, 2, 10, 28, 18)
    return cv


def page_sheet(cv, x, y, w, h, letter='A', mirrored=False):
    """A page with a big letter, so its turn and its mirror show."""
    sheet(cv, x, y, w, h)
    g = FONT[letter]
    sc = max(1, min((w - 4) // 5, (h - 4) // 7))
    gx0, gy0 = x + (w - 5 * sc) // 2, y + (h - 7 * sc) // 2
    for gy, row in enumerate(g):
        for gx, bit in enumerate(row):
            if bit == '1':
                xx = 4 - gx if mirrored else gx
                cv.rect(gx0 + xx * sc, gy0 + gy * sc, gx0 + xx * sc + sc - 1, gy0 + gy * sc + sc - 1, 'B')


def orientation_icon(landscape):
    """32 x 32: a page standing (portrait) or lying (landscape)."""
    cv = Canvas(32, 32)
    if landscape:
        page_sheet(cv, 2, 7, 28, 19, 'A')
    else:
        page_sheet(cv, 7, 2, 19, 28, 'A')
    return cv


def quality_icon(drops, grey):
    """32 x 32: one, two or three ink drops (draft, normal, best), blue for
    colour printing, dark grey for printing in grey only. The drops stand
    apart, so each reads as one."""
    cv = Canvas(32, 32)
    ink = 'd' if grey else 'B'
    xs = {1: [16], 2: [10, 22], 3: [6, 16, 26]}[drops]
    for x in xs:
        cv.disc(x, 18, 4, ink)
        cv.line(x, 9, x - 3, 15, ink)
        cv.line(x, 9, x + 3, 15, ink)
        cv.line(x, 10, x, 15, ink)
    return cv


def status_icon(kind):
    """32 x 32: information, warning, error and question marks."""
    cv = Canvas(32, 32)
    colour, mark = {'info': ('B', 'I'), 'warn': ('O', '!'), 'error': ('R', 'x'), 'question': ('N', '?')}[kind]
    if kind == 'warn':
        for y in range(3, 29):
            half = (y - 3) * 13 // 26
            cv.line(16 - half, y, 16 + half, y, colour)
    else:
        cv.disc(16, 16, 13, colour)
    cv.text(11, 9, mark, 'W', 2)
    return cv


def poster_grid(n, w=64, h=48):
    """One page enlarged over n x n sheets."""
    cv = Canvas(w, h)
    side = 40
    x0, y0 = (w - side) // 2, (h - side) // 2
    cell = side // n
    for r in range(n):
        for c in range(n):
            sheet(cv, x0 + c * cell, y0 + r * cell, cell, cell)
    cv.disc(x0 + side // 2, y0 + side // 2, side // 3, 'b')
    return cv


def binding(edge):
    """Two-sided sheets turned on an edge: 'long', 'short' or 'top'."""
    cv = Canvas(64, 48)
    if edge == 'top':
        sheet(cv, 16, 4, 32, 20, True)
        sheet(cv, 16, 24, 32, 20, True)
        cv.line(14, 24, 49, 24, 'd')
    else:
        page_sheet(cv, 6, 6, 24, 34, 'A')
        page_sheet(cv, 34, 6, 24, 34, 'A', edge == 'short')
        cv.line(32, 4, 32, 43, 'd') if edge == 'long' else cv.line(4, 4, 60, 4, 'd')
    return cv


def booklet_binding(edge):
    """A booklet bound on the left, the right or at the top."""
    cv = Canvas(64, 48)
    if edge == 'top':
        sheet(cv, 18, 4, 28, 20, True)
        sheet(cv, 18, 24, 28, 20, True)
        cv.rect(16, 23, 47, 24, 'B')
    else:
        sheet(cv, 10, 6, 22, 36, True)
        sheet(cv, 32, 6, 22, 36, True)
        x = 9 if edge == 'left' else 53
        cv.rect(x, 5, x + 1, 42, 'B')
    return cv


def halftone(diffused, selected):
    """A grey ramp as ordered dots or as diffused dots (drawn on white)."""
    cv = Canvas(48, 32, 'W')
    seed = 12345
    for y in range(2, 30):
        for x in range(2, 46):
            level = x / 46
            if diffused:
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                on = (seed >> 16) % 100 < level * 100
            else:
                on = ((x // 2 + y // 2) % 4) < level * 4 and (x % 2 == 0 or y % 2 == 0)
            if on:
                cv.set(x, y, 'K')
    cv.frame(0, 0, 47, 31, 'B' if selected else 'G')
    return cv


# The status line's small form of a layout picture (its own id: the
# layout picture's id), in the attribute table's order.
SMALL_LAYOUT_PICTURES = {
    782: (693, "booklet"), 783: (774, "mirror image"), 784: (681, "banner"), 786: (697, "fit to page"),
    775: (685, "two pages per sheet"), 776: (686, "four pages per sheet"), 777: (687, "eight pages per sheet"),
    785: (689, "two-sided printing"), 790: (793, "doubled page"), 778: (770, "poster over 2 x 2 sheets"),
    779: (771, "poster over 3 x 3 sheets"), 780: (772, "poster over 4 x 4 sheets"),
    781: (773, "poster over 5 x 5 sheets"), 787: (688, "page centred as it is"),
    788: (791, "booklet bound on the right"), 789: (792, "booklet bound at the top"),
}


def shrunk(cv):
    """Half the size: each 2 x 2 block takes its most frequent ink, so thin
    lines stay."""
    out = Canvas(cv.w // 2, cv.h // 2)
    for y in range(out.h):
        for x in range(out.w):
            block = [cv.px[2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
            inks = [c for c in block if c != '.']
            out.px[y][x] = max(inks, key=inks.count) if inks else '.'
    return out


def ink_drop(big):
    """16 x 16: a small or a large drop, the ends of the ink slider."""
    cv = Canvas(16, 16)
    r = 6 if big else 3
    cv.disc(8, 15 - r - 1, r, 'B')
    cv.line(8, 15 - 3 * r, 8, 15 - r - 1, 'B')
    return cv


def slider_thumb():
    """16 x 9: the thumb of the ink slider, raised on the button face."""
    cv = Canvas(16, 9, 'g')
    cv.line(0, 0, 15, 0, 'W')
    cv.line(0, 0, 0, 8, 'W')
    cv.line(0, 8, 15, 8, 'd')
    cv.line(15, 0, 15, 8, 'd')
    cv.line(3, 4, 12, 4, 'G')
    return cv


def propui_pictures():
    """Every picture PROPUI's buttons draw, in its attribute table's order."""
    out = []
    large_pictures = {}

    def add(cv, kind, rid, what):
        large_pictures[rid] = cv
        out.append(cv.block(kind, rid, what))
    cv = Canvas(40, 24)
    for i, c in enumerate("CMY"):
        cv.disc(8 + i * 12, 12, 5, c)
    add(cv, 'bitmap', 713, "Colour: the three inks")
    add(logo(False, ('.', 'G', 'W')), 'bitmap', 712, "The logo on magenta, drawn on the button face")
    cv = Canvas(16, 10)
    cv.rect(1, 1, 14, 8, 'Y')
    cv.frame(1, 1, 14, 8, 'd')
    cv.text(5, 2, '!', 'd')
    add(cv, 'bitmap', 5821, "Settings of this program are in use")
    add(feature('fit'), 'bitmap', 690, "Fit to page, keeping the proportions")
    cv = feature('fit')
    cv.frame(4, 4, 59, 43, 'b')
    add(cv, 'bitmap', 697, "Fit to page, filling the paper")
    add(booklet_binding('left'), 'bitmap', 693, "Booklet bound on the left")
    add(booklet_binding('right'), 'bitmap', 791, "Booklet bound on the right")
    add(booklet_binding('top'), 'bitmap', 792, "Booklet bound at the top")
    add(poster_grid(2), 'bitmap', 694, "Poster")
    add(pages_grid(2, 2), 'bitmap', 691, "Pages per sheet")
    add(feature('duplex'), 'bitmap', 689, "Two-sided printing")
    add(feature('banner'), 'bitmap', 681, "Banner")
    add(feature('mirror'), 'bitmap', 692, "Mirror image")
    cv = Canvas(64, 48)
    page_sheet(cv, 20, 2, 24, 34, 'A')
    arrow(cv, 32, 38, 32, 46)
    add(cv, 'bitmap', 699, "Fit to page onto the chosen paper")
    add(feature('double'), 'bitmap', 793, "One page doubled onto two sheets")
    for n, rid in zip((2, 3, 4, 5), (770, 771, 772, 773)):
        add(poster_grid(n), 'bitmap', rid, f"Poster over {n} x {n} sheets")
    add(binding('long'), 'bitmap', 682, "Two-sided, bound on the long edge")
    add(binding('short'), 'bitmap', 683, "Two-sided, bound on the short edge")
    add(binding('top'), 'bitmap', 684, "Two-sided, bound at the top")
    add(pages_grid(2, 1), 'bitmap', 685, "Two pages per sheet")
    add(pages_grid(2, 2), 'bitmap', 686, "Four pages per sheet")
    add(pages_grid(2, 4), 'bitmap', 687, "Eight pages per sheet")
    cv = Canvas(64, 48)
    sheet(cv, 8, 4, 48, 40)
    page_sheet(cv, 20, 10, 24, 28, 'A')
    add(cv, 'bitmap', 688, "Fit to page, the page centred as it is")
    add(feature('mirror'), 'bitmap', 774, "Mirror image")
    cv = Canvas(40, 32)
    for i in range(3):
        sheet(cv, 4 + i * 6, 2 + i * 4, 22, 24)
        cv.text(11 + i * 6, 10 + i * 4, "321"[i], 'd')
    add(cv, 'bitmap', 695, "The last page first")
    add(orientation_icon(False), 'icon', 609, "Portrait")
    add(orientation_icon(True), 'icon', 610, "Landscape")
    add(quality_icon(3, False), 'icon', 607, "Best quality")
    add(quality_icon(2, False), 'icon', 606, "Normal quality")
    add(quality_icon(1, False), 'icon', 608, "Draft quality")
    # The second image set, shown while printing in grey only.
    add(quality_icon(3, True), 'icon', 651, "Best quality, grey only")
    add(quality_icon(2, True), 'icon', 650, "Normal quality, grey only")
    add(quality_icon(1, True), 'icon', 652, "Draft quality, grey only")
    cv = Canvas(40, 24)
    for i, c in enumerate("CMY"):
        cv.disc(8 + i * 12, 12, 5, c)
    add(cv, 'bitmap', 603, "Colour")
    cv = Canvas(40, 24)
    for i, c in enumerate("gGd"):
        cv.disc(8 + i * 12, 12, 5, c)
    add(cv, 'bitmap', 604, "Black and grey")
    # The status line's marks: a hint, the Advanced page's line and the layout
    # mode's description are information; an empty line shows a question.
    for rid, kind in zip((633, 634, 635, 636), ('info', 'info', 'info', 'question')):
        add(status_icon(kind), 'icon', rid, f"Status: {kind}")
    add(halftone(False, False), 'bitmap', 700, "Patterned halftoning")
    add(halftone(True, False), 'bitmap', 701, "Diffused halftoning")
    add(halftone(False, True), 'bitmap', 703, "Patterned halftoning, chosen")
    add(halftone(True, True), 'bitmap', 704, "Diffused halftoning, chosen")
    add(page_icon(), 'icon', 617, "The printer")
    cv = Canvas(32, 32)
    page_sheet(cv, 7, 2, 19, 28, 'P')
    add(cv, 'icon', 618, "The paper")
    for rid, (large, what) in SMALL_LAYOUT_PICTURES.items():
        add(shrunk(large_pictures[large]), 'bitmap', rid, f"The status line's {what}")
    add(ink_drop(False), 'bitmap', 716, "Less ink")
    add(ink_drop(True), 'bitmap', 717, "More ink")
    cv = Canvas(64, 48)
    page_sheet(cv, 4, 6, 26, 36, 'A')
    arrow(cv, 31, 24, 37, 24)
    page_sheet(cv, 38, 6, 22, 36, 'A')
    add(cv, 'bitmap', 794, "The page as it will print")
    add(slider_thumb(), 'bitmap', 715, "The thumb of the ink slider")
    return out


def write(path, header, blocks):
    with open(path, 'w') as f:
        f.write(header)
        for b in blocks:
            f.write("\n" + b)


def main():
    dlg = [
        logo(True).block('bitmap', 719, "The logo in the key colours of bitmap 720 (recoloured to the button colours)"),
        logo(False).block('bitmap', 711, "The logo as drawn"),
        second_picture().block('bitmap', 713, "The About dialog's picture (made transparent on the button face)"),
        keys().block('bitmap', 720, "The key colours of bitmap 719: button face, shadow, highlight"),
        marker().block('bitmap', 718, "The step marker of the animated guides"),
        decoration().block('bitmap', 678, "The decoration of the animated guides"),
    ]
    features = [
        (693, 'booklet', "booklet"), (697, 'fit', "fit to page"), (685, None, "two pages per sheet"),
        (686, None, "four pages per sheet"), (687, None, "eight pages per sheet"), (692, 'mirror', "mirror image"),
        (689, 'duplex', "two-sided printing"), (770, 'poster2', "poster over 2 x 2 sheets"),
        (771, 'poster3', "poster over 3 x 3 sheets"), (772, 'poster4', "poster over 4 x 4 sheets"),
        (773, 'poster5', "poster over 5 x 5 sheets"), (793, 'double', "one page on two sheets"),
        (681, 'banner', "banner"),
    ]
    grids = {685: (2, 1), 686: (2, 2), 687: (2, 4)}
    for rid, kind, what in features:
        cv = pages_grid(*grids[rid]) if rid in grids else feature(kind)
        dlg.append(cv.block('bitmap', rid, f"Feature picture: {what}"))
    write(os.path.join(ROOT, 'dlgsvc', 'pictures.rc'),
          "# DLGSVC's own bitmaps. Drawn by resources/tools/pictures.py; magenta is\n"
          "# the background that is made transparent.\n", dlg)

    res = [event_picture('general').block('bitmap', 384, "The default error picture")]
    for pid, kind, what in EVENT_PICTURES:
        res.append(event_picture(kind).block('bitmap', 384 + pid, f"Event picture 0x{pid:X}: {what}"))
    for rid, step, variant in DUPLEX_FRAMES:
        res.append(duplex_frame(step, variant).block('bitmap', rid, f"Two-sided guide frame: {step}"))
    for i in range(20):
        res.append(banner_frame(i).block('bitmap', 121 + i, "Banner guide frame"))
    for i in range(4):
        res.append(assistant_picture(i, 'page').block('bitmap', 3201 + i, "Print assistant page picture"))
    for i in range(19):
        res.append(assistant_picture(i, 'topic').block('bitmap', 3210 + i, "Print assistant topic picture"))
    propui = [
        device_picture().block('bitmap', 5807, "The printer of the device information page"),
        page_icon().block('icon', 546, "The icon of the property pages"),
    ] + propui_pictures()
    write(os.path.join(ROOT, 'propui', 'pictures.rc'),
          "# PROPUI's own pictures. Drawn by resources/tools/pictures.py; magenta is\n"
          "# the background that is drawn in the button-face colour.\n", propui)

    write(os.path.join(ROOT, 'respack', 'pictures.rc'),
          "# RESPACK's bitmaps: error and event pictures (384 + picture id), the\n"
          "# frames of the animated guides, the print assistant's pictures. Drawn by\n"
          "# resources/tools/pictures.py; magenta is the transparent background.\n", res)


if __name__ == '__main__':
    main()
