#!/usr/bin/python3
# Draws the player's pictures of the data package with Pillow, in the skin's colours:
#   "play_icons.png"  one strip of 12 square icons (0 repeat, 1 sleep, 2 shuffle, 3 play, 4 paused,
#                     5 empty list, 6 lyrics, 7 timed lyrics, 8 follow mode, 9 previous, 10 next,
#                     11 minimize), drawn large: loading shrinks it to the text line's height;
#   "play_icons_m.png" the strip's opacity in its red channel;
#   "logo_mini.pcx"   the default album art, drawn additively (128 leaves the screen as it is);
#   "repro.pcx"       the speaker, with "repro_a.pcx" its opacity;
#   "Icon_tlf.png"    the mini player's program icon, with "Icon_tlf_m.png" its opacity.
# The PCX files are 24-bit pictures in three planes (the opacity one plane of 8 bits with a grey
# palette) of even widths, since the reader takes the bytes per line for the width.
# Usage: make_player_pictures.py OUT
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from make_pictures import draw_mark, gradient
from make_skin import INDIGO, INK, Pen

GRID = 24  # icon drawings are in units of a 24 x 24 square
ICON = 96  # pixels of one icon in the strip
STROKE = 2.2
CLEAR = (0, 0, 0, 0)


def erase(draw):
    """Runs draw(fill) with a transparent fill, cutting the shape out of what is drawn."""
    draw(CLEAR)


def arrow_head(p, tip, direction, size, fill):
    """A solid head whose tip lies at tip, pointing along direction (dx, dy)."""
    dx, dy = direction
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    nx, ny = -dy * size * 0.85, dx * size * 0.85
    p.polygon([tip, (bx + nx, by + ny), (bx - nx, by - ny)], fill)


def rounded_triangle(p, points, fill, rounding=1.2):
    """A filled triangle with round corners: the points lie rounding inside its outline."""
    p.polygon(points, fill)
    p.stroke(points + points[:1], 2 * rounding, fill)


def icon_repeat(p, c):
    p.stroke([(4, 13.5), (4, 10)], STROKE, c)
    p.arc(7, 10, 3, 180, 270, STROKE, c)
    p.stroke([(7, 7), (15.5, 7)], STROKE, c)
    arrow_head(p, (20.5, 7), (1, 0), 4.6, c)
    p.stroke([(20, 10.5), (20, 14)], STROKE, c)
    p.arc(17, 14, 3, 0, 90, STROKE, c)
    p.stroke([(17, 17), (8.5, 17)], STROKE, c)
    arrow_head(p, (3.5, 17), (-1, 0), 4.6, c)


def icon_sleep(p, c):
    p.circle(11, 13.5, 8, c)
    erase(lambda f: p.circle(16, 9, 6.6, f))
    # A sparkle in the bite.
    cx, cy, r, w = 17.5, 6.5, 3.6, 1.0
    p.polygon([(cx, cy - r), (cx + w, cy - w), (cx + r, cy), (cx + w, cy + w), (cx, cy + r),
               (cx - w, cy + w), (cx - r, cy), (cx - w, cy - w)], c)


def icon_shuffle(p, c):
    p.stroke([(3, 7), (7.5, 7), (14.5, 17), (16.5, 17)], STROKE, c)
    arrow_head(p, (21, 17), (1, 0), 4.6, c)
    # The second path leaves a gap where it passes under the first.
    p.stroke([(3, 17), (7.5, 17), (9.6, 14)], STROKE, c)
    p.stroke([(12.4, 10), (14.5, 7), (16.5, 7)], STROKE, c)
    arrow_head(p, (21, 7), (1, 0), 4.6, c)


def icon_play(p, c):
    rounded_triangle(p, [(7.5, 5), (7.5, 19), (19, 12)], c)


def icon_paused(p, c):
    p.rect(6, 4.5, 10.5, 19.5, c, 1.3)
    p.rect(13.5, 4.5, 18, 19.5, c, 1.3)


def icon_empty_list(p, c):
    # A folder with a plus cut out of it: nothing to play, tap to add music.
    p.rect(2.5, 4.5, 10.5, 9, c, 1.5)
    p.rect(2.5, 6.5, 21.5, 19.5, c, 2)
    erase(lambda f: p.rect(11, 9.5, 13, 17.5, f))
    erase(lambda f: p.rect(8, 12.5, 16, 14.5, f))


def icon_lyrics(p, c):
    # A microphone.
    p.rect(9, 2.5, 15, 14, c, 3)
    p.arc(12, 10.5, 6, 0, 180, STROKE, c)
    p.stroke([(12, 16.5), (12, 20)], STROKE, c)
    p.stroke([(8.5, 20.5), (15.5, 20.5)], STROKE, c)


def icon_timed_lyrics(p, c):
    # Lines of text beside a clock.
    for y, right in ((5, 17), (10, 12), (15, 8.5)):
        p.stroke([(3.5, y), (right, y)], STROKE, c)
    p.arc(16.5, 16, 4.9, 0, 360, STROKE, c)
    p.stroke([(16.5, 13.3), (16.5, 16), (18.6, 17.3)], 1.8, c)


def icon_follow(p, c):
    # Lines of text with a pointer at the one being sung.
    p.stroke([(11, 6), (20.5, 6)], STROKE, c)
    p.stroke([(11, 12), (20.5, 12)], STROKE * 1.35, c)
    p.stroke([(11, 18), (20.5, 18)], STROKE, c)
    rounded_triangle(p, [(3.5, 8.5), (3.5, 15.5), (8, 12)], c, 0.9)


def icon_previous(p, c):
    p.rect(4.5, 5, 7.5, 19, c, 1.2)
    rounded_triangle(p, [(19.5, 5.5), (19.5, 18.5), (9.5, 12)], c)


def icon_next(p, c):
    p.rect(16.5, 5, 19.5, 19, c, 1.2)
    rounded_triangle(p, [(4.5, 5.5), (4.5, 18.5), (14.5, 12)], c)


def icon_minimize(p, c):
    p.stroke([(6.5, 7), (12, 12.5), (17.5, 7)], STROKE * 1.1, c)
    p.rect(5, 17, 19, 19.6, c, 1.3)


# In strip order; transport buttons in the skin's ink, the option buttons in its accent.
ICONS = [
    (icon_repeat, INDIGO),
    (icon_sleep, INDIGO),
    (icon_shuffle, INDIGO),
    (icon_play, INK),
    (icon_paused, INK),
    (icon_empty_list, INK),
    (icon_lyrics, INDIGO),
    (icon_timed_lyrics, INDIGO),
    (icon_follow, INDIGO),
    (icon_previous, INK),
    (icon_next, INK),
    (icon_minimize, INK),
]


def flatten(rgba, background):
    """The colour picture (with the background colour where nothing is drawn, so that shrinking
    blends edges toward their own colour) and the opacity as a grey picture."""
    colour = Image.new("RGB", rgba.size, background[:3])
    colour.paste(rgba.convert("RGB"), mask=rgba.getchannel("A"))
    return colour, rgba.getchannel("A")


def play_icons():
    k = ICON // GRID
    strip = Image.new("RGB", (ICON * len(ICONS), ICON))
    mask = Image.new("L", strip.size, 0)
    for n, (draw, colour) in enumerate(ICONS):
        pen = Pen(GRID, GRID, k)
        draw(pen, colour)
        picture, alpha = flatten(pen.result(), colour)
        if not alpha.getbbox():
            sys.exit("play icon %d has no ink" % n)
        strip.paste(picture, (n * ICON, 0))
        mask.paste(alpha, (n * ICON, 0))
    return strip, mask


def speaker(side=96):
    pen = Pen(GRID, GRID, side // GRID)
    pen.rect(2.5, 8.5, 8, 15.5, INK, 1.2)
    pen.polygon([(7, 8.5), (13.5, 3.5), (13.5, 20.5), (7, 15.5)], INK)
    pen.stroke([(13.5, 3.5), (13.5, 20.5)], 1.2, INK)
    for r in (4.2, 7.6):
        pen.arc(13.5, 12, r, -48, 48, STROKE, INDIGO)
    return flatten(pen.result(), INK)


def default_art(side=256):
    """A record in relief around the player's note, as offsets from mid grey: lighter parts brighten
    the frame behind the picture, darker ones shade it."""
    ss = 4
    big = side * ss
    c = big / 2
    offset = Image.new("RGB", (big, big), (128, 128, 128))
    d = ImageDraw.Draw(offset)

    def disc(r, grey, tint=(0, 0, 0)):
        d.ellipse([c - r, c - r, c + r, c + r], fill=tuple(max(0, min(255, grey + t)) for t in tint))

    disc(big * 0.44, 74)
    # Grooves: thin rings a little lighter and darker than the vinyl.
    for i, r in enumerate(range(int(big * 0.42), int(big * 0.21), -int(big * 0.018))):
        d.ellipse([c - r, c - r, c + r, c + r], outline=(82, 82, 86) if i % 2 else (66, 66, 70),
                  width=max(1, ss))
    # A soft sheen across the top left and the bottom right, kept inside the disc.
    sheen = Image.new("L", (big, big), 0)
    sd = ImageDraw.Draw(sheen)
    for start in (200, 20):
        sd.pieslice([c - big, c - big, c + big, c + big], start, start + 45, fill=46)
    sheen = sheen.filter(ImageFilter.GaussianBlur(big * 0.05))
    inside = Image.new("L", (big, big), 0)
    ImageDraw.Draw(inside).ellipse([c - big * 0.44, c - big * 0.44, c + big * 0.44, c + big * 0.44], fill=255)
    sheen = ImageChops.multiply(sheen, inside)
    ring = Image.new("L", (big, big), 0)
    ImageDraw.Draw(ring).ellipse([c - big * 0.2, c - big * 0.2, c + big * 0.2, c + big * 0.2], fill=255)
    sheen = ImageChops.subtract(sheen, ring)
    offset = ImageChops.add(offset, Image.merge("RGB", (sheen, sheen, sheen)))
    d = ImageDraw.Draw(offset)
    # The label in the mark's indigo, lifted above the frame, with the note on it.
    disc(big * 0.19, 128, (-10, -18, 46))
    glyph = Image.new("RGB", (big, big), (0, 0, 0))
    s = big * 0.3
    draw_mark(glyph, Image.new("RGB", (big, big), (0, 0, 0)), c - s / 2, c - s / 2 - big * 0.005, s)
    lift = glyph.convert("L").point(lambda v: 255 if v > 128 else 0)
    offset.paste((200, 196, 228), mask=lift)
    return offset.resize((side, side), Image.LANCZOS)


def program_icon(side=96):
    ss = 4
    big = side * ss
    img = Image.new("RGB", (big, big), (99, 91, 214))
    mark = draw_mark(img, gradient(big, big), big * 0.04, big * 0.04, big * 0.92)
    colour = img.resize((side, side), Image.LANCZOS)
    alpha = mark.resize((side, side), Image.LANCZOS)
    # Outside the square the colour is the gradient's, so shrinking keeps the edge clean.
    back = gradient(side, side)
    back.paste(colour, mask=alpha)
    return back, alpha


def grey_rgb(alpha):
    return Image.merge("RGB", (alpha, alpha, alpha))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_player_pictures.py OUT")
    out = sys.argv[1]
    strip, mask = play_icons()
    strip.save(os.path.join(out, "play_icons.png"))
    grey_rgb(mask).save(os.path.join(out, "play_icons_m.png"))
    default_art().save(os.path.join(out, "logo_mini.pcx"))
    picture, alpha = speaker()
    picture.save(os.path.join(out, "repro.pcx"))
    alpha.save(os.path.join(out, "repro_a.pcx"))
    icon, icon_alpha = program_icon()
    icon.save(os.path.join(out, "Icon_tlf.png"))
    grey_rgb(icon_alpha).save(os.path.join(out, "Icon_tlf_m.png"))
    for name in ("logo_mini.pcx", "repro.pcx", "repro_a.pcx"):
        with Image.open(os.path.join(out, name)) as check:
            if check.size[0] % 2:
                sys.exit(name + ": odd width")


if __name__ == "__main__":
    main()
