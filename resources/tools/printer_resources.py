#!/usr/bin/env python3
"""Writes the resource scripts of the five per-model printer-resource modules.

    python3 resources/tools/printer_resources.py

rewrites resources/printer/<module>.rc. Each script holds the module's two
item tables (type 100 id 101, type 102 id 103), the status monitor's menu and
the status pictures of its six ranges. The scripts are the sources the build
compiles; this only saves writing them by hand. Deterministic.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from pictures import Canvas, printer, sheet  # noqa: E402

# Per module: menu id, test-page code base (WATCHTSK runs base + 1 on
# letter-size paper, base + 0 on A4), alignment variant (2: the two-page
# variant driven by the control task, 3: the one-page variant the engine
# draws), cleaning variant (1: three steps, each its own stream; 3: three
# steps of stream 127 with waits), a flags value nothing reads, and the
# colour of the model's badge.
MODELS = [
    ("cvb87res", "CV Brevant B87", 300, 130, 2, 1, 0, 'B'),
    ("cvc10res", "CV Brevant C10", 301, 132, 2, 1, 0, 'N'),
    ("qrtvx40r", "QRT VX40", 302, 134, 3, 3, 0, 'O'),
    ("cvc12res", "CV Brevant C12", 303, 136, 3, 1, 0, 'M'),
    ("cvpelres", "CV Pelican", 304, 138, 3, 3, 0, 'C'),
]

# Bitmap ids of the six ranges: local printing (idle first, then the
# printing steps), local error, local warning; the same on a network port.
LOCAL, NETWORK = 200, 210
STEPS = 4


def words(values):
    """Little-endian 16-bit words as the hex text of a data line."""
    return " ".join(f"{v & 0xFF:02X} {(v >> 8) & 0xFF:02X}" for v in values)


def status_picture(step, kind, network, badge):
    """A printer with a sheet coming out (step 0: idle), or a mark of an
    error or a warning; a network cable under it on a network port."""
    cv = Canvas(40, 32)
    printer(cv, 5, 6, 30, 18)
    cv.rect(6, 11, 9, 13, badge)
    if kind == 'print' and step > 0:
        # The sheet leaves the slot a little more each step, printed lines
        # showing.
        sheet(cv, 9, 19, 22, 2 + 3 * step, printed=True)
    elif kind == 'error':
        for d in range(-3, 4):
            cv.set(20 + d, 14 + d, 'R')
            cv.set(21 + d, 14 + d, 'R')
            cv.set(20 + d, 14 - d, 'R')
            cv.set(21 + d, 14 - d, 'R')
    elif kind == 'warning':
        cv.rect(19, 9, 21, 15, 'Y')
        cv.frame(18, 8, 22, 16, 'd')
        cv.rect(19, 18, 21, 19, 'Y')
    if network:
        cv.rect(2, 29, 37, 30, 'B')
        for x in range(4, 37, 8):
            cv.rect(x, 27, x + 2, 28, 'B')
    return cv


def script(module, model, menu, test_base, align, clean, flags, badge):
    ranges = [(LOCAL, LOCAL + STEPS - 1), (LOCAL + STEPS, LOCAL + STEPS), (LOCAL + STEPS + 1, LOCAL + STEPS + 1),
              (NETWORK, NETWORK + STEPS - 1), (NETWORK + STEPS, NETWORK + STEPS),
              (NETWORK + STEPS + 1, NETWORK + STEPS + 1)]
    out = [f"# The printer-resource module of the {model}: written by",
           "# resources/tools/printer_resources.py.", "",
           "# Menu id, test-page code base, alignment variant, cleaning variant, flags.",
           f'data 100 101 hex "{words([menu, test_base, align, clean, flags])}"',
           "# The six status-picture ranges, first and last bitmap id of each.",
           f'data 102 103 hex "{words([v for r in ranges for v in r])}"', "",
           f"menu {menu}",
           '  popup "&Printer"',
           '    item 1201 "Print a &test page"',
           '    item 1207 "&Clean the print heads"',
           '    item 1210 "&Align the print heads"',
           '    separator',
           '    item 1209 "Test the printer &cable"',
           '    item 1213 "Show the printer\'s &identity"',
           '    separator',
           '    item 1212 "Two-way communication &on"',
           '    item 1206 "Two-way communication o&ff"',
           '  end',
           '  popup "&Diagnostics"',
           '    popup "Printer &events"']
    out += [f'      item {2000 + e} "Event {e}"' for e in range(64)]
    out += ['    end', '    popup "&Error messages"']
    out += [f'      item {3000 + e} "Message {e + 1}"' for e in range(26)]
    out += ['    end', '    popup "&Information dialogs"']
    out += [f'      item {4000 + e} "Dialog {e + 1}"' for e in range(17) if e != 14]
    out += ['    end', '  end', 'end', ""]
    pictures = []
    for network, base in ((False, LOCAL), (True, NETWORK)):
        where = "network" if network else "local"
        for step in range(STEPS):
            what = "idle" if step == 0 else f"printing, step {step}"
            pictures.append(status_picture(step, 'print', network, badge).block('bitmap', base + step,
                                                                                f"{where}: {what}"))
        pictures.append(status_picture(0, 'error', network, badge).block('bitmap', base + STEPS, f"{where}: error"))
        pictures.append(status_picture(0, 'warning', network, badge).block('bitmap', base + STEPS + 1,
                                                                           f"{where}: warning"))
    return "\n".join(out) + "\n" + "\n".join(pictures)


def main():
    folder = os.path.join(ROOT, "printer")
    os.makedirs(folder, exist_ok=True)
    for m in MODELS:
        with open(os.path.join(folder, m[0] + ".rc"), "w") as f:
            f.write(script(*m))


if __name__ == '__main__':
    main()
