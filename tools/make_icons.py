#!/usr/bin/python3
"""Draws the product logo (512x512 RGBA) and the window/installer icon sizes from it.

Run with Debian's python3-pil:  /usr/bin/python3 tools/make_icons.py
Writes ui/public/logo.png and icons/{32x32,64x64,128x128,128x128@2x,icon}.png.
"""
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter

ROOT = Path(__file__).resolve().parent.parent
SIZE = 512
SCALE = 4  # drawn large, then reduced, for smooth edges


def rounded_mask(size: int, radius: int) -> Image.Image:
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size - 1, size - 1), radius, fill=255)
    return mask


def gradient(size: int, top: tuple, bottom: tuple) -> Image.Image:
    img = Image.new("RGBA", (size, size))
    draw = ImageDraw.Draw(img)
    for y in range(size):
        t = y / (size - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
        draw.line((0, y, size, y), fill=colour)
    return img


def checkerboard(size: int, cell: int) -> Image.Image:
    img = Image.new("RGBA", (size, size), (255, 255, 255, 255))
    draw = ImageDraw.Draw(img)
    for y in range(0, size, cell):
        for x in range(0, size, cell):
            if (x // cell + y // cell) % 2:
                draw.rectangle((x, y, x + cell - 1, y + cell - 1), fill=(203, 213, 225, 255))
    return img


def subject_mask(size: int) -> Image.Image:
    """A head and shoulders: the subject that matting cuts out."""
    m = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(m)
    s = size / SIZE
    d.ellipse((186 * s, 104 * s, 326 * s, 244 * s), fill=255)
    d.rounded_rectangle((118 * s, 262 * s, 394 * s, 470 * s), int(120 * s), fill=255)
    return m


def draw_logo() -> Image.Image:
    big = SIZE * SCALE
    tile = gradient(big, (59, 130, 246), (29, 78, 216))
    # Right half of the tile shows the transparent-background pattern behind the subject.
    inner = rounded_mask(big, int(92 * SCALE))
    board = checkerboard(big, 32 * SCALE)
    half = Image.new("L", (big, big), 0)
    ImageDraw.Draw(half).rectangle((big // 2, 0, big, big), fill=255)
    tile.paste(board, (0, 0), ImageChops.multiply(half, inner))

    subject = subject_mask(big)
    shadow = subject.filter(ImageFilter.GaussianBlur(10 * SCALE))
    tile.paste((15, 23, 42, 255), (0, 0), shadow.point(lambda v: v * 35 // 100))
    tile.paste((255, 255, 255, 255), (0, 0), subject)
    # A thin cutting line down the middle, where the subject meets the pattern.
    line = Image.new("L", (big, big), 0)
    ImageDraw.Draw(line).line((big // 2, 40 * SCALE, big // 2, big - 40 * SCALE),
                              fill=255, width=6 * SCALE)
    tile.paste((251, 191, 36, 255), (0, 0), ImageChops.multiply(line, subject))

    out = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    out.paste(tile, (0, 0), inner)
    return out.resize((SIZE, SIZE), Image.LANCZOS)


def main() -> None:
    logo = draw_logo()
    (ROOT / "ui/public").mkdir(parents=True, exist_ok=True)
    (ROOT / "icons").mkdir(exist_ok=True)
    logo.save(ROOT / "ui/public/logo.png", optimize=True)
    for name, size in (("32x32", 32), ("64x64", 64), ("128x128", 128),
                       ("128x128@2x", 256), ("icon", 512)):
        logo.resize((size, size), Image.LANCZOS).save(ROOT / f"icons/{name}.png", optimize=True)


if __name__ == "__main__":
    main()
