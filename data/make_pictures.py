#!/usr/bin/python3
# Draws the pictures of the data package with Pillow: "sleep.jpg" (a moon among stars) with
# "sleep_m.jpg" (its opacity in the red channel) for the sleep timer, and "logo.jpg" (the player's
# logo) for the About screen. Everything is drawn 4 times larger and reduced for smooth edges.
# Usage: make_pictures.py OUT
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4
NIGHT = (28, 36, 74)
MOON = (250, 222, 140)
STAR = (255, 246, 210)
INDIGO = (79, 70, 229)
VIOLET = (147, 51, 234)


def sleep_pictures(size=96):
    big = size * SS
    colour = Image.new("RGB", (big, big), NIGHT)
    alpha = Image.new("L", (big, big), 0)
    dc, da = ImageDraw.Draw(colour), ImageDraw.Draw(alpha)
    # The crescent: a disc with a second disc cut out of it.
    moon = [big * 0.18, big * 0.14, big * 0.78, big * 0.74]
    cut = [big * 0.36, big * 0.04, big * 0.96, big * 0.64]
    crescent = Image.new("L", (big, big), 0)
    dcr = ImageDraw.Draw(crescent)
    dcr.ellipse(moon, fill=255)
    dcr.ellipse(cut, fill=0)
    colour.paste(MOON, mask=crescent)
    alpha.paste(255, mask=crescent)
    # Stars as four-pointed sparkles.
    for x, y, r in [(0.74, 0.70, 0.07), (0.86, 0.40, 0.045), (0.56, 0.86, 0.04), (0.24, 0.86, 0.03)]:
        cx, cy, rr, w = x * big, y * big, r * big, r * big * 0.28
        shape = [(cx, cy - rr), (cx + w, cy - w), (cx + rr, cy), (cx + w, cy + w), (cx, cy + rr),
                 (cx - w, cy + w), (cx - rr, cy), (cx - w, cy - w)]
        dc.polygon(shape, fill=STAR)
        da.polygon(shape, fill=255)
    colour = colour.resize((size, size), Image.LANCZOS)
    alpha = alpha.resize((size, size), Image.LANCZOS)
    mask = Image.merge("RGB", (alpha, alpha, alpha))
    return colour, mask


def draw_mark(img, grad, x0, y0, s):
    """The player's mark on img: a rounded square of the gradient picture grad at (x0, y0), side s,
    with a white note of two beamed heads."""
    mark = Image.new("L", img.size, 0)
    md = ImageDraw.Draw(mark)
    md.rounded_rectangle([x0, y0, x0 + s, y0 + s], radius=s * 0.24, fill=255)
    img.paste(grad, mask=mark)
    d = ImageDraw.Draw(img)
    white = (255, 255, 255)
    hr = s * 0.11
    heads = [(x0 + s * 0.32, y0 + s * 0.70), (x0 + s * 0.68, y0 + s * 0.62)]
    for hx, hy in heads:
        d.ellipse([hx - hr * 1.25, hy - hr, hx + hr * 1.25, hy + hr], fill=white)
    stem = s * 0.055
    tops = [y0 + s * 0.26, y0 + s * 0.18]
    for (hx, hy), top in zip(heads, tops):
        d.rectangle([hx + hr * 1.25 - stem, top, hx + hr * 1.25, hy], fill=white)
    beam = [(heads[0][0] + hr * 1.25 - stem, tops[0]), (heads[1][0] + hr * 1.25, tops[1]),
            (heads[1][0] + hr * 1.25, tops[1] + s * 0.12), (heads[0][0] + hr * 1.25 - stem, tops[0] + s * 0.12)]
    d.polygon(beam, fill=white)
    return mark


def gradient(w, h):
    """The mark's colours from left to right."""
    grad = Image.new("RGB", (w, h))
    gd = ImageDraw.Draw(grad)
    for x in range(w):
        t = x / (w - 1)
        gd.line([(x, 0), (x, h)], fill=tuple(int(a + (b - a) * t) for a, b in zip(INDIGO, VIOLET)))
    return grad


def logo(height=60):
    h = height * SS
    font = ImageFont.truetype("DejaVuSans-Bold.ttf", int(h * 0.42))
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    box = probe.textbbox((0, 0), "Tuneloft", font=font)
    # The mark's square, a gap, the name and a margin as wide as the mark's.
    w = int(h * 0.9 + h * 0.14 + (box[2] - box[0]) + h * 0.1) // SS * SS + SS
    width = w // SS
    img = Image.new("RGB", (w, h), (255, 255, 255))
    grad = gradient(w, h)
    s = h * 0.8
    x0, y0 = h * 0.1, h * 0.1
    draw_mark(img, grad, x0, y0, s)
    # The name in the gradient's colours.
    tx = x0 + s + h * 0.14 - box[0]
    ty = (h - (box[3] - box[1])) / 2 - box[1]
    text = Image.new("L", (w, h), 0)
    ImageDraw.Draw(text).text((tx, ty), "Tuneloft", font=font, fill=255)
    img.paste(grad, mask=text)
    return img.resize((width, height), Image.LANCZOS)


def main():
    out = sys.argv[1]
    colour, mask = sleep_pictures()
    colour.save(os.path.join(out, "sleep.jpg"), quality=92)
    mask.save(os.path.join(out, "sleep_m.jpg"), quality=95)
    logo().save(os.path.join(out, "logo.jpg"), quality=92)


if __name__ == "__main__":
    main()
