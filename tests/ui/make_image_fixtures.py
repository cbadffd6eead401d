#!/usr/bin/python3
"""Writes the picture fixtures of the image tests into a folder: each picture as NAME.EXT, and the
RGBA pixels Pillow decodes from it as NAME.rgba (top row first). ImageMagick writes the variants
Pillow cannot (RLE8 BMP, icons with uncompressed entries, 16-bit and interlaced PNG)."""
import os
import subprocess
import sys

from PIL import Image

CONVERT = "/usr/bin/convert"


def gradient(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), (x * 7 + y * 13) & 0xFF)
                for y in range(h) for x in range(w)])
    return im


def palette_picture(w, h, colours=16):
    im = Image.new("P", (w, h))
    im.putpalette([v for i in range(256) for v in ((i * 37) & 0xFF, (i * 91) & 0xFF, (i * 53) & 0xFF)])
    im.putdata([(x // 3 + y) % colours for y in range(h) for x in range(w)])
    return im


def reference(out, name, ext, frame=0):
    im = Image.open(os.path.join(out, name + "." + ext))
    im.seek(frame)
    suffix = "" if frame == 0 else ".%d" % frame
    with open(os.path.join(out, name + suffix + ".rgba"), "wb") as f:
        f.write(im.convert("RGBA").tobytes())


def convert(out, source, target, *args, kind=""):
    subprocess.run([CONVERT, os.path.join(out, source)] + list(args) + [kind + os.path.join(out, target)],
                   check=True)


def main(out):
    src = gradient(37, 23)
    pal = palette_picture(37, 23)
    src.save(os.path.join(out, "source.png"))
    pal.save(os.path.join(out, "palette_source.png"))

    # PCX of one plane (palette) and of three planes.
    pal.save(os.path.join(out, "pcx_palette.pcx"))
    src.save(os.path.join(out, "pcx_rgb.pcx"))
    # BMP: 8 bits plain (bottom-up), 8 bits RLE8, 24 bits.
    pal.save(os.path.join(out, "bmp_palette.bmp"))
    convert(out, "palette_source.png", "bmp_rle8.bmp", "-compress", "RLE", kind="BMP3:")
    convert(out, "palette_source.png", "bmp_v5.bmp", "-type", "Palette", kind="BMP:")
    src.save(os.path.join(out, "bmp_rgb.bmp"))
    # Icons with uncompressed entries of 16 and 32 pixels, with transparency.
    rgba = src.resize((32, 32)).convert("RGBA")
    rgba.putdata([(r, g, b, 0 if (x + y) % 5 == 0 else 255)
                  for (r, g, b, _), (x, y) in zip(rgba.getdata(), [(x, y) for y in range(32) for x in range(32)])])
    rgba.save(os.path.join(out, "icon_source.png"))
    convert(out, "icon_source.png", "icon.ico", "-define", "icon:auto-resize=32,16")
    # GIF: interlaced (Pillow's default), transparent, animated.
    pal.save(os.path.join(out, "gif_interlaced.gif"), interlace=True)
    # The canvas starts as the background index, so the transparent index is the background too.
    pal.save(os.path.join(out, "gif_transparent.gif"), transparency=3, background=3, interlace=False)
    frames = [palette_picture(20, 10, colours=4 + i) for i in range(3)]
    frames[0].save(os.path.join(out, "gif_animated.gif"), save_all=True, append_images=frames[1:],
                   duration=[100, 200, 300], loop=0, interlace=False, optimize=False, disposal=2)
    # PNG: palette, palette with tRNS, grey, 16 bits, alpha, interlaced.
    pal.save(os.path.join(out, "png_palette.png"))
    pal.save(os.path.join(out, "png_palette_trns.png"), transparency=bytes([0, 128] + [255] * 14))
    src.convert("L").save(os.path.join(out, "png_grey.png"))
    convert(out, "source.png", "png_16bit.png", "-depth", "16", kind="PNG48:")
    rgba.save(os.path.join(out, "png_alpha.png"))
    rgba.convert("LA").save(os.path.join(out, "png_grey_alpha.png"))
    convert(out, "source.png", "png_interlaced.png", "-interlace", "PNG")
    # JPEG: baseline, progressive, grey.
    src.save(os.path.join(out, "jpg_baseline.jpg"), quality=90)
    src.save(os.path.join(out, "jpg_progressive.jpg"), quality=90, progressive=True)
    src.convert("L").save(os.path.join(out, "jpg_grey.jpg"), quality=90)
    gradient(64, 128).save(os.path.join(out, "jpg_tall.jpg"), quality=90)
    Image.new("L", (16, 8), 0x80).save(os.path.join(out, "jpg_grey80.jpg"))
    src.convert("CMYK").save(os.path.join(out, "jpg_cmyk.jpg"))

    for name in os.listdir(out):
        base, ext = os.path.splitext(name)
        if ext in (".pcx", ".bmp", ".ico", ".gif", ".png", ".jpg") and "source" not in base:
            reference(out, base, ext[1:])
    for frame in (1, 2):
        reference(out, "gif_animated", "gif", frame)


if __name__ == "__main__":
    os.chdir(sys.argv[1])
    main(".")
