"""Pixel work on screenshots of the sky wheel for the e2e tests, on ImageMagick's raw RGB output.

    python3 wheel_pixels.py find SHOT CX CY RMIN RMAX RRGGBB TOLERANCE
        Prints "x y", the centre of the pixels within TOLERANCE of the colour in the ring between
        RMIN and RMAX about (CX, CY), or nothing when there are none.

    python3 wheel_pixels.py strips A B X Y W H CX CY RSKIP THRESHOLD [MASK.pgm]
        Compares the W x H area at (X, Y) of two screenshots, leaving out the disc of radius RSKIP
        about (CX, CY), and prints how many of the pixels that differ by more than THRESHOLD in a
        channel lie in thin strips: runs of three or more along a row or a column whose
        neighbours on both sides across the run do not differ. A stale or resampled line of the
        old picture left at a repaint's edge is such a strip; the animation's moving dots are not.
        Writes the differing pixels as a mask when asked.
"""

import subprocess
import sys


def area(shot, x, y, w, h):
    raw = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return lambda i, j: raw[3 * (j * w + i):3 * (j * w + i) + 3]


def find(shot, cx, cy, rmin, rmax, colour, tolerance):
    x, y, w, h = cx - rmax, cy - rmax, 2 * rmax + 1, 2 * rmax + 1
    px = area(shot, x, y, w, h)
    want = bytes.fromhex(colour)
    hits = [(i, j) for j in range(h) for i in range(w)
            if rmin ** 2 <= (i - rmax) ** 2 + (j - rmax) ** 2 <= rmax ** 2
            and max(abs(a - b) for a, b in zip(px(i, j), want)) <= tolerance]
    if hits:
        print(x + sum(i for i, _ in hits) // len(hits), y + sum(j for _, j in hits) // len(hits))


def strips(a, b, x, y, w, h, cx, cy, rskip, threshold, mask_path=None):
    pa, pb = area(a, x, y, w, h), area(b, x, y, w, h)
    differs = [[max(abs(p - q) for p, q in zip(pa(i, j), pb(i, j))) > threshold
                and (x + i - cx) ** 2 + (y + j - cy) ** 2 > rskip ** 2 for i in range(w)] for j in range(h)]
    at = lambda i, j: 0 <= i < w and 0 <= j < h and differs[j][i]
    in_strip = set()
    for along, across in (((0, 1), (1, 0)), ((1, 0), (0, 1))):
        for j in range(h):
            for i in range(w):
                # The start of a run along the direction, one pixel thick across it.
                if not at(i, j) or at(i - along[0], j - along[1]):
                    continue
                run = []
                k, l = i, j
                while at(k, l) and not at(k - across[0], l - across[1]) and not at(k + across[0], l + across[1]):
                    run.append((k, l))
                    k, l = k + along[0], l + along[1]
                if len(run) >= 3:
                    in_strip.update(run)
    print(len(in_strip))
    if mask_path:
        with open(mask_path, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (w, h))
            f.write(bytes(255 if (i, j) in in_strip else 96 if differs[j][i] else 0 for j in range(h) for i in range(w)))


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "find" and len(args) == 7:
        find(args[0], *map(int, args[1:5]), args[5], int(args[6]))
    elif command == "strips" and len(args) in (10, 11):
        strips(args[0], args[1], *map(int, args[2:10]), *args[10:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
