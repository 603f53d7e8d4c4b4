#!/usr/bin/python3
"""Writes the small image files the codec tests decode (tests/fixtures/images).

PNG files come from a minimal writer of our own, so that unusual but valid forms (low bit
depths, palettes with transparency, Adam7, APNG, eXIf after the image data) exist without
trusting any encoder; JPEG and WebP files come from Debian's python3-pil. The C++ tests compute
the expected pixels from the same formulas, so keep the two in step.

Run: tools/gen_image_fixtures.py  (rewrites every file; the output is deterministic)
"""
import io
import os
import struct
import zlib

from PIL import Image, ImageCms

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "images")

# The upright test picture: W x H, four quadrants of distinct colours, so each of the eight
# orientations is told apart by where the colours end up.
W, H = 48, 32
QUADRANTS = {"tl": (255, 0, 0), "tr": (0, 255, 0), "bl": (0, 0, 255), "br": (255, 255, 255)}


def upright():
    im = Image.new("RGB", (W, H))
    px = im.load()
    for y in range(H):
        for x in range(W):
            key = ("t" if y < H // 2 else "b") + ("l" if x < W // 2 else "r")
            px[x, y] = QUADRANTS[key]
    return im


# The transpose that turns the upright picture into what a camera stores with each tag: the
# inverse of what a viewer applies.
STORED = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def exif_block(orientation, big_endian=False):
    """'Exif\\0\\0' and a TIFF header with one IFD holding only the orientation tag."""
    e = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1)
    tiff += struct.pack(e + "HHIH", 0x0112, 3, 1, orientation) + b"\0\0"
    tiff += struct.pack(e + "I", 0)
    return b"Exif\0\0" + tiff


# IFD0 offset far past the end of the block.
BAD_EXIF = b"Exif\0\0II*\0" + struct.pack("<I", 0x7FFFFFF0) + b"\x01\x00\x12\x01"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, bit_depth):
    if bit_depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if bit_depth == 8:
        return bytes(samples)
    per_byte = 8 // bit_depth
    out = bytearray()
    for i in range(0, len(samples), per_byte):
        b = 0
        group = samples[i:i + per_byte]
        for j, s in enumerate(group):
            b |= s << (8 - bit_depth * (j + 1))
        out.append(b)
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def image_data(rows, width, channels, bit_depth, interlace):
    """rows: list of lists of samples (width * channels each). Filter type 0 throughout."""
    if not interlace:
        return b"".join(b"\0" + pack_row(r, bit_depth) for r in rows)
    out = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, len(rows), dy):
            xs = range(x0, width, dx)
            if not xs:
                continue
            samples = [rows[y][x * channels + c] for x in xs for c in range(channels)]
            out += b"\0" + pack_row(samples, bit_depth)
    return out


def png(width, height, bit_depth, colour_type, rows, before_idat=(), after_idat=(),
        interlace=False):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 1 if interlace else 0)
    data = zlib.compress(image_data(rows, width, channels, bit_depth, interlace), 9)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, body in before_idat:
        out += chunk(kind, body)
    out += chunk(b"IDAT", data)
    for kind, body in after_idat:
        out += chunk(kind, body)
    return out + chunk(b"IEND", b"")


def rgb_rows(im):
    px = im.load()
    return [[c for x in range(im.width) for c in px[x, y]] for y in range(im.height)]


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def save_pil(im, fmt, **kw):
    buf = io.BytesIO()
    im.save(buf, fmt, **kw)
    return buf.getvalue()


def orientation_files():
    base = upright()
    for o, t in STORED.items():
        stored = base if t is None else base.transpose(t)
        exif = exif_block(o)
        write(f"orient_{o}.jpg", save_pil(stored, "JPEG", quality=95, subsampling=0, exif=exif))
        write(f"orient_{o}.webp", save_pil(stored, "WEBP", lossless=True, exact=True, exif=exif))
        write(f"orient_{o}.png", png(stored.width, stored.height, 8, 2, rgb_rows(stored),
                                     before_idat=[(b"eXIf", exif[6:])]))
    stored6 = base.transpose(STORED[6])
    write("orient_6_big_endian.jpg",
          save_pil(stored6, "JPEG", quality=95, subsampling=0, exif=exif_block(6, True)))
    write("orient_6_exif_after_idat.png", png(stored6.width, stored6.height, 8, 2,
                                              rgb_rows(stored6),
                                              after_idat=[(b"eXIf", exif_block(6, True)[6:])]))
    write("exif_malformed.jpg", save_pil(base, "JPEG", quality=95, subsampling=0, exif=BAD_EXIF))
    write("exif_malformed.webp", save_pil(base, "WEBP", lossless=True, exif=BAD_EXIF))
    write("exif_malformed.png", png(W, H, 8, 2, rgb_rows(base),
                                    before_idat=[(b"eXIf", BAD_EXIF[6:])]))


def icc_files():
    profile = bytearray(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    # A fixed creation time (header bytes 24..35), so the files do not change on every run; the
    # profile ID stays zero ("not computed"), which keeps the profile valid.
    profile[24:36] = struct.pack(">6H", 2024, 1, 1, 0, 0, 0)
    profile = bytes(profile)
    write("srgb.icc", profile)
    base = upright()
    write("icc.jpg", save_pil(base, "JPEG", quality=90, icc_profile=profile))
    write("icc.webp", save_pil(base, "WEBP", lossless=True, icc_profile=profile))
    iccp = b"sRGB\0\0" + zlib.compress(profile, 9)
    write("icc.png", png(W, H, 8, 2, rgb_rows(base), before_idat=[(b"iCCP", iccp)]))


# Formulas shared with tests/imaging/codec_png_test.cpp.
def png_forms():
    w, h = 13, 5
    write("gray1.png", png(w, h, 1, 0, [[(x + y) % 2 for x in range(w)] for y in range(h)]))
    write("gray2.png", png(w, h, 2, 0, [[(x + y) % 4 for x in range(w)] for y in range(h)]))
    write("gray4.png", png(w, h, 4, 0, [[(3 * x + y) % 16 for x in range(w)] for y in range(h)]))
    palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])
    write("palette_trns.png",
          png(w, h, 2, 3, [[(x + y) % 3 for x in range(w)] for y in range(h)],
              before_idat=[(b"PLTE", palette), (b"tRNS", bytes([0, 128]))]))
    g16 = [[(x * 4099 + y * 257) % 65536 for x in range(w)] for y in range(h)]
    write("gray16_trns.png", png(w, h, 16, 0, g16, before_idat=[(b"tRNS", struct.pack(">H", g16[1][2]))]))
    rgb = [[v for x in range(w) for v in ((x * 20) % 256, (y * 50) % 256, 0 if (x + y) % 4 == 0 else 7)]
           for y in range(h)]
    write("rgb_trns.png", png(w, h, 8, 2, rgb, before_idat=[(b"tRNS", struct.pack(">HHH", 0, 0, 0))]))
    iw, ih = 11, 9
    inter = [[v for x in range(iw) for v in (x * 20, y * 25, (x * y) % 256)] for y in range(ih)]
    write("adam7_rgb.png", png(iw, ih, 8, 2, inter, interlace=True))
    # APNG: the image data is the first frame (solid red); a second frame (blue) follows in fdAT.
    aw, ah = 4, 3
    red = [[255, 0, 0] * aw for _ in range(ah)]
    blue = zlib.compress(image_data([[0, 0, 255] * aw for _ in range(ah)], aw, 3, 8, False))
    fctl = lambda seq: struct.pack(">IIIIIHHBB", seq, aw, ah, 0, 0, 1, 10, 0, 0)
    write("anim.apng", png(aw, ah, 8, 2, red,
                           before_idat=[(b"acTL", struct.pack(">II", 2, 0)), (b"fcTL", fctl(0))],
                           after_idat=[(b"fcTL", fctl(1)), (b"fdAT", struct.pack(">I", 2) + blue)]))


def other_forms():
    # CMYK: left half pure cyan, right half 50 % black.
    im = Image.new("CMYK", (32, 16))
    px = im.load()
    for y in range(16):
        for x in range(32):
            px[x, y] = (255, 0, 0, 0) if x < 16 else (0, 0, 0, 128)
    write("cmyk.jpg", save_pil(im, "JPEG", quality=95))
    # Animated WebP: a red first frame, then a blue one.
    red, blue = Image.new("RGB", (6, 4), (255, 0, 0)), Image.new("RGB", (6, 4), (0, 0, 255))
    write("anim.webp", save_pil(red, "WEBP", lossless=True, save_all=True, append_images=[blue],
                                duration=100, loop=0))


def scene():
    """A small photograph-like picture for the user's road: a figure whose red channel is 255
    on a sky and a meadow whose red channel is 0, edges blended, so that the fixture model's
    matte (red / 255) cuts the figure out exactly."""
    from PIL import ImageDraw

    w, h, k = 480, 320, 4
    shape = Image.new("L", (w * k, h * k), 0)
    d = ImageDraw.Draw(shape)
    d.ellipse((205 * k, 52 * k, 275 * k, 122 * k), fill=255)                  # head
    d.rounded_rectangle((180 * k, 128 * k, 300 * k, 290 * k), 36 * k, fill=255)  # body
    d.ellipse((318 * k, 206 * k, 398 * k, 286 * k), fill=255)                 # ball
    alpha = shape.resize((w, h), Image.Resampling.BOX).load()
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            back = (0, 150 + 60 * y // h, 235 - 40 * y // h) if y < 230 else (0, 140, 70)
            front = (255, 214, 170) if y < 124 else (255, 120 + (x % 40 < 20) * 40, 40)
            a = alpha[x, y] / 255
            px[x, y] = tuple(round(f * a + b * (1 - a)) for f, b in zip(front, back))
    write("scene.png", png(w, h, 8, 2, rgb_rows(im)))


def main():
    os.makedirs(OUT, exist_ok=True)
    orientation_files()
    icc_files()
    png_forms()
    other_forms()
    scene()


if __name__ == "__main__":
    main()
