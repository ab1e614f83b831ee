#!/usr/bin/env python3
"""Generate the Zelvane Brimor brand mark: the header logo and the window icon.

The mark is a stylised turtle shell: a pointy-top hexagon split into a central
scute and six surrounding plates, in the page's theme greens, with an accent rim,
on a dark rounded square. It is drawn with signed distances (one evaluation per
pixel, anti-aliased from the distance), using nothing but the Python standard
library, so the output is the same bytes on every run.

Writes, from the one drawing:
- ui/public/logo.png and a byte-identical ui/public/companion-logos/zelvane.png
  (8-bit RGBA PNG, SIZE px square: twice the largest size the page shows it at,
  44 px, for high-density screens; drawn four times larger and averaged down);
- src/shell/window_icon.inc, the 32 x 32 RGBA window icon (4,096 bytes) as the
  body of a C++ array initialiser, drawn at 128 px and averaged down so that the
  small version keeps the shape's coverage;
- src/shell/desktop/windows/brimor.ico, the Windows program's icon: six
  PNG-compressed 32-bit images of 32, 16, 24, 48, 64 and 256 px, in that order
  (the small ones drawn four times larger and averaged down, like the window icon).
Run from anywhere: python3 ui/scripts/make_logo.py [size]
"""
import math
import os
import struct
import sys
import zlib

SIZE = int(sys.argv[1]) if len(sys.argv) > 1 else 88

HERE = os.path.dirname(os.path.abspath(__file__))
PUBLIC = os.path.join(HERE, "..", "public")
WINDOW_ICON = os.path.join(HERE, "..", "..", "src", "shell", "window_icon.inc")
PROGRAM_ICON = os.path.join(HERE, "..", "..", "src", "shell", "desktop", "windows", "brimor.ico")
PROGRAM_ICON_SIZES = (32, 16, 24, 48, 64, 256)
ICON_SIZE = 32
ICON_SUPERSAMPLE = 4

# Theme colours (the page's theme tokens).
BG_TOP = (0x0f, 0x17, 0x2a)
BG_BOTTOM = (0x0a, 0x0a, 0x0a)
PRIMARY = (0x19, 0x6d, 0x2f)
SECONDARY = (0x04, 0x78, 0x57)
ACCENT = (0x34, 0xd3, 0x99)
ACCENT_HOVER = (0x6e, 0xe7, 0xb7)
SEAM = (0x06, 0x1a, 0x12)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def coverage(d, aa):
    """Anti-aliased coverage of the inside (d < 0) of a signed distance."""
    return max(0.0, min(1.0, 0.5 - d / aa))


def rounded_square(x, y, c, half, r):
    qx = abs(x - c) - (half - r)
    qy = abs(y - c) - (half - r)
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


# Pointy-top hexagon: edge normals at k * 60 degrees, vertices at 30 + k * 60.
NORMALS = [(math.cos(math.radians(60 * k)), math.sin(math.radians(60 * k))) for k in range(6)]


def hexagon(px, py, apothem):
    return max(px * nx + py * ny for nx, ny in NORMALS) - apothem


def hex_vertices(circumradius):
    return [
        (circumradius * math.cos(math.radians(30 + 60 * k)), circumradius * math.sin(math.radians(30 + 60 * k)))
        for k in range(6)
    ]


def segment(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    wx, wy = px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    return math.hypot(wx - vx * t, wy - vy * t)


def render(size):
    s = size / 512.0  # all lengths below are given for 512 px
    c = size / 2.0
    aa = max(1.0, s)
    outer_circ = 196 * s
    outer_ap = outer_circ * math.sqrt(3) / 2
    inner_circ = 78 * s
    inner_ap = inner_circ * math.sqrt(3) / 2
    rim = 9 * s
    seam = 5.5 * s
    outer_v = hex_vertices(outer_circ - rim)
    inner_v = hex_vertices(inner_circ)
    spokes = [(inner_v[k][0], inner_v[k][1], outer_v[k][0], outer_v[k][1]) for k in range(6)]

    rows = []
    for j in range(size):
        row = bytearray()
        y = j + 0.5
        py = y - c
        for i in range(size):
            x = i + 0.5
            px = x - c
            # Background: dark rounded square with a top-to-bottom gradient.
            bg_a = coverage(rounded_square(x, y, c, c - 2 * s, 104 * s), aa)
            col = mix(BG_TOP, BG_BOTTOM, y / size)
            alpha = bg_a
            if bg_a > 0.0:
                # Soft accent glow behind the shell.
                d_outer = hexagon(px, py, outer_ap)
                if d_outer > 0:
                    glow = 0.28 * math.exp(-d_outer / (26 * s))
                    col = mix(col, ACCENT, glow)
                shell_a = coverage(d_outer, aa)
                if shell_a > 0.0:
                    # Plate colour: a diagonal gradient from secondary to primary.
                    t = (px + py + 2 * outer_circ) / (4 * outer_circ)
                    plate = mix(SECONDARY, PRIMARY, t)
                    d_inner = hexagon(px, py, inner_ap)
                    core_a = coverage(d_inner, aa)
                    if core_a > 0.0:
                        r = math.hypot(px + 18 * s, py + 22 * s) / inner_circ
                        core = mix(ACCENT_HOVER, ACCENT, r * 0.9)
                        core = mix(core, SECONDARY, max(0.0, r - 0.6))
                        plate = mix(plate, core, core_a)
                    # Seams between the scutes.
                    d_seam = abs(d_inner)
                    for ax, ay, bx, by in spokes:
                        d_seam = min(d_seam, segment(px, py, ax, ay, bx, by))
                    seam_a = coverage(d_seam - seam / 2, aa)
                    plate = mix(plate, SEAM, seam_a * 0.85)
                    # Accent rim along the shell's edge.
                    rim_a = coverage(abs(d_outer + rim / 2) - rim / 2, aa)
                    plate = mix(plate, ACCENT, rim_a)
                    col = mix(col, plate, shell_a)
            r8, g8, b8 = (int(round(v)) for v in col)
            row += bytes((r8, g8, b8, int(round(alpha * 255))))
        rows.append(bytes(row))
    return rows


def downsample(rows, factor):
    """Averages factor x factor blocks of RGBA rows, weighting colour by alpha."""
    size = len(rows) // factor
    out = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for dy in range(factor):
                src = rows[j * factor + dy]
                for dx in range(factor):
                    k = (i * factor + dx) * 4
                    a = src[k + 3]
                    acc[0] += src[k] * a
                    acc[1] += src[k + 1] * a
                    acc[2] += src[k + 2] * a
                    acc[3] += a
            alpha = acc[3] / (factor * factor)
            rgb = [int(round(c / acc[3])) if acc[3] > 0 else 0 for c in acc[:3]]
            row += bytes(rgb + [int(round(alpha))])
        out.append(bytes(row))
    return out


def window_icon_source(rows):
    data = b"".join(rows)
    lines = [
        "// The window icon: the brand mark at %d x %d px, RGBA, %d bytes." % (ICON_SIZE, ICON_SIZE, len(data)),
        "// Generated by ui/scripts/make_logo.py from the same drawing as the header logo; do not edit.",
    ]
    for k in range(0, len(data), 16):
        lines.append(", ".join(str(b) for b in data[k : k + 16]) + ",")
    return "\n".join(lines) + "\n"


def png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def ico(images):
    """An ICO file of (size, png bytes) images, in the given order; 256 is stored as 0."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return head + entries + blobs


def icon_image(size):
    rows = render(size) if size >= 256 else downsample(render(size * ICON_SUPERSAMPLE), ICON_SUPERSAMPLE)
    return png(size, size, b"".join(b"\0" + row for row in rows))


def main():
    data = icon_image(SIZE)
    targets = [
        os.path.join(PUBLIC, "logo.png"),
        os.path.join(PUBLIC, "companion-logos", "zelvane.png"),
    ]
    for path in targets:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print(f"wrote {os.path.normpath(path)} ({len(data)} bytes, {SIZE}x{SIZE})")
    icon = downsample(render(ICON_SIZE * ICON_SUPERSAMPLE), ICON_SUPERSAMPLE)
    with open(WINDOW_ICON, "w", encoding="ascii", newline="\n") as f:
        f.write(window_icon_source(icon))
    print(f"wrote {os.path.normpath(WINDOW_ICON)} ({ICON_SIZE}x{ICON_SIZE} RGBA)")
    os.makedirs(os.path.dirname(PROGRAM_ICON), exist_ok=True)
    with open(PROGRAM_ICON, "wb") as f:
        f.write(ico([(n, icon_image(n)) for n in PROGRAM_ICON_SIZES]))
    print(f"wrote {os.path.normpath(PROGRAM_ICON)} ({', '.join(str(n) for n in PROGRAM_ICON_SIZES)} px)")


if __name__ == "__main__":
    main()
