#!/usr/bin/env python3
"""A parametric part drawn through the VUV driver from Python: a spur gear
whose teeth are placed in a loop, with its bore, keyway and a title.

    PYTHONPATH=build/python python3 examples/parametric_part.py [OUT.png] [TEETH]
"""
import math
import sys

import vuv


def gear_outline(cx, cy, teeth, root_r, tip_r):
    """The corners of a gear with straight-flanked teeth, once round."""
    points = []
    pitch = 2 * math.pi / teeth
    for k in range(teeth):
        a = k * pitch
        # Root, flank up, tip land, flank down: the tooth takes half the pitch.
        for angle, r in ((a, root_r), (a + 0.10 * pitch, tip_r), (a + 0.40 * pitch, tip_r), (a + 0.5 * pitch, root_r)):
            points.append((cx + round(r * math.cos(angle)), cy + round(r * math.sin(angle))))
    return points


def draw_gear(s, teeth, cx=800, cy=600, module=20):
    pitch_r = module * teeth // 2
    root_r, tip_r = pitch_r - module, pitch_r + module
    s.drv_set_color(15)
    outline = gear_outline(cx, cy, teeth, root_r, tip_r)
    prev = outline[-1]
    for p in outline:
        s.drv_line(*prev, *p)
        prev = p
    # The pitch circle as a dashed centre line.
    s.drv_set_color(7)
    steps = 4 * teeth
    for k in range(0, steps, 2):
        a0, a1 = 2 * math.pi * k / steps, 2 * math.pi * (k + 1) / steps
        s.drv_dashed_line(cx + round(pitch_r * math.cos(a0)), cy + round(pitch_r * math.sin(a0)),
                          cx + round(pitch_r * math.cos(a1)), cy + round(pitch_r * math.sin(a1)))
    # The bore with its keyway.
    bore_r = max(root_r // 4, 12)
    s.drv_set_color(15)
    s.drv_oval(cx, cy, bore_r, bore_r, 0)
    kx, ky = bore_r // 4, cy - bore_r - bore_r // 3        # half width, top of the keyway
    bore_top = cy - round(math.sqrt(bore_r * bore_r - kx * kx))
    s.drv_clear_rect(cx - kx + 1, ky + 1, cx + kx - 1, bore_top + 2)   # the bore's arc where the key goes
    s.drv_line(cx - kx, bore_top, cx - kx, ky)
    s.drv_line(cx - kx, ky, cx + kx, ky)
    s.drv_line(cx + kx, ky, cx + kx, bore_top)
    s.drv_sized_text(f"SPUR GEAR z={teeth} m={module}", cx - tip_r, cy + tip_r + 60, 3)
    return outline


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "parametric_part.png"
    teeth = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    s = vuv.Session(board="1600x1280x4")
    if s.drv_open(1)["status"] != 0:
        sys.exit("drv_open failed")
    s.drv_set_window(0, 0, s.width - 1, s.height - 1)
    outline = draw_gear(s, teeth)
    s.drv_close()
    s.png(out)
    # Every corner of the outline is on the board.
    missing = [p for p in outline if s.pixel(*p) == 0]
    lit = sum(1 for v in s.pixels() if v)
    print(f"teeth: {teeth}, corners drawn: {len(outline) - len(missing)} of {len(outline)}, pixels lit: {lit}")
    print(f"wrote {out}")
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
