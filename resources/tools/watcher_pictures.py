#!/usr/bin/env python3
"""Writes the status monitor's pictures.

    python3 resources/tools/watcher_pictures.py

rewrites watcher/watcher.rc (WATCHER's own icons 110-133, built into the
program) and resources/respack/maintenance_pictures.rc (the pictures of the
maintenance dialogs: 15, 18 and 67-72, which a printer-resource module may
replace). Deterministic.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from pictures import Canvas, arrow, cartridge, printer, sheet, status_icon, write  # noqa: E402


def small_printer(cv, body='g'):
    printer(cv, 3, 8, 26, 16, body)


def badge(cv, colour, mark):
    cv.disc(24, 24, 7, colour)
    cv.text(22, 21, mark, 'W')


def icon(kind):
    """32 x 32 icons of the status monitor."""
    if kind in ('info', 'warn', 'error', 'question'):
        return status_icon(kind)
    cv = Canvas(32, 32)
    small_printer(cv)
    if kind == 'clean':
        cartridge(cv, 20, 2, 'C')
        for x in range(6, 14, 3):
            cv.line(x, 26, x, 30, 'C')
    elif kind == 'align':
        cv.line(4, 28, 28, 28, 'K')
        cv.line(16, 25, 16, 31, 'M')
    elif kind == 'cable':
        cv.line(2, 29, 29, 29, 'B')
        cv.rect(26, 26, 29, 31, 'd')
    elif kind.startswith('print'):
        step = int(kind[-1])
        sheet(cv, 8, 20, 16, 2 + 3 * step, printed=True)
    elif kind == 'tray error':
        badge(cv, 'R', 'x')
    elif kind == 'tray warning':
        badge(cv, 'O', '!')
    elif kind == 'tray off':
        for d in range(-6, 7):
            cv.set(16 + d, 16 + d, 'G')
            cv.set(16 + d, 16 - d, 'G')
    elif kind == 'network':
        cv.rect(2, 28, 29, 29, 'B')
        for x in range(4, 29, 8):
            cv.rect(x, 26, x + 2, 27, 'B')
    elif kind == 'job':
        sheet(cv, 18, 2, 12, 14, printed=True)
    elif kind == 'preview':
        sheet(cv, 16, 2, 14, 18, printed=False)
        cv.rect(19, 5, 27, 10, 'C')
        cv.rect(19, 12, 27, 16, 'M')
    elif kind == 'identity':
        badge(cv, 'B', 'I')
    elif kind == 'paper':
        sheet(cv, 9, 0, 14, 12)
    elif kind == 'ink':
        cartridge(cv, 4, 18, 'C')
        cartridge(cv, 13, 18, 'M')
        cartridge(cv, 22, 18, 'Y')
    return cv


ICONS = [  # id, kind, what it shows
    (110, 'info', "a message"), (111, 'warn', "a warning"), (112, 'error', "an error"),
    (113, 'question', "a question"), (114, 'job', "a print job"), (115, 'clean', "cleaning the print heads"),
    (116, 'align', "aligning the print heads"), (117, 'paper', "paper"), (118, 'ink', "ink"),
    (119, 'preview', "the page preview"), (120, 'identity', "the printer's identity"),
    (121, 'network', "a printer on the network"), (122, 'print1', "printing"), (123, 'tray off', "no status"),
    (124, 'cable', "the printer cable and two-way communication"), (125, 'print2', "printing, further on"),
    (126, 'print3', "printing, nearly done"), (127, 'tray warning', "a printer warning"),
    (128, 'print0', "the tray: idle"), (129, 'network', "the tray: a network printer"),
    (130, 'print1', "the tray: printing"), (131, 'print2', "the tray: printing, further on"),
    (132, 'tray error', "the tray: a printer error"), (133, 'tray warning', "the tray: a printer warning"),
]


def dialog_picture(kind):
    """64 x 52: the printer pictures of the maintenance dialogs."""
    cv = Canvas(64, 52)
    printer(cv, 10, 12, 44, 26)
    if kind == 'clean':
        cartridge(cv, 46, 2, 'C')
        arrow(cv, 40, 6, 30, 16, 'B')
    elif kind == 'check':
        sheet(cv, 18, 34, 28, 16)
        for x in range(21, 43, 4):
            cv.line(x, 37, x + 1, 47, 'K')
    elif kind == 'align':
        sheet(cv, 18, 34, 28, 16)
        cv.line(32, 36, 32, 48, 'K')
        cv.line(33, 36, 33, 48, 'M')
    elif kind == 'aligned':
        sheet(cv, 18, 34, 28, 16)
        cv.line(32, 36, 32, 48, 'K')
        badge_cv = cv
        badge_cv.disc(52, 40, 7, 'N')
    elif kind == 'test':
        sheet(cv, 18, 34, 28, 16)
        for i, c in enumerate('KCMY'):
            cv.rect(21 + 6 * i, 37, 25 + 6 * i, 45, c)
    elif kind == 'cable':
        cv.line(2, 46, 20, 46, 'B')
        cv.line(20, 46, 20, 38, 'B')
        cv.rect(0, 43, 4, 49, 'd')
    elif kind == 'message':
        cv.disc(52, 40, 9, 'B')
        cv.text(50, 37, 'I', 'W')
    elif kind == 'note':
        cv.disc(52, 40, 9, 'O')
        cv.text(50, 37, '!', 'W')
    return cv


DIALOG_PICTURES = [
    (15, 'message', "a message about the printer"), (18, 'note', "a message from a string"),
    (67, 'align', "the alignment page coming out"), (68, 'aligned', "the heads aligned"),
    (69, 'clean', "cleaning the print heads"), (70, 'check', "the nozzle check page"),
    (71, 'test', "the test page"), (72, 'cable', "the printer and its cable"),
]


def main():
    write(os.path.join(ROOT, "watcher", "watcher.rc"),
          "# WATCHER's own icons, built into the program: written by\n"
          "# resources/tools/watcher_pictures.py.\n",
          [icon(kind).block('icon', rid, what) for rid, kind, what in ICONS])
    write(os.path.join(ROOT, "resources", "respack", "maintenance_pictures.rc"),
          "# The pictures of the status monitor's maintenance dialogs: written by\n"
          "# resources/tools/watcher_pictures.py.\n",
          [dialog_picture(kind).block('bitmap', rid, what) for rid, kind, what in DIALOG_PICTURES])


if __name__ == '__main__':
    main()
