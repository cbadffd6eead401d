#!/usr/bin/python3
# Draws the skin of the data package with Pillow: the sprite descriptions "spr.txt" (low
# resolution), "spr_hi.txt" (the same sprites at twice the size) and "buttons.txt" (menu and toolbar
# icons, one size), each with a 24-bit PCX sheet and an 8-bit grey mask.
# Usage: make_skin.py OUT PREVIEW
# OUT receives only the package members; PREVIEW receives enlarged PNG views of the sheets.
#
# Every sprite is drawn 8 times larger and reduced, so that its edges are smoothed; the mask then
# takes the four levels the sprite set knows (a quarter, a half, three quarters, opaque), and each
# colour is rounded to one that a 5-6-5 display shows exactly, so the dithered load keeps it.
# Fully transparent pixels are FF00FF, the top-left pixel of each sheet among them.
import os
import sys

from PIL import Image, ImageDraw

SS = 8  # drawing scale over the final pixels
KEY = (255, 0, 255)
# Alpha of the mask levels and the mask byte stored for each: transparent, the three blend levels
# ((mask - 51) / 51 = 0, 1, 2) and opaque.
LEVELS = [(0, 0), (64, 76), (128, 127), (192, 178), (255, 255)]

# Colours of the skin.
INK = (51, 65, 85, 255)  # slate: arrows, marks
LINE = (122, 134, 153, 255)  # outlines of boxes and pages
PAPER = (255, 255, 255, 255)
PAGE = (248, 250, 252, 255)
RED = (229, 72, 77, 255)
BLUE = (47, 128, 237, 255)
INDIGO = (99, 91, 214, 255)
GREEN = (22, 150, 75, 255)
AMBER = (245, 184, 61, 255)
AMBER_DARK = (214, 150, 30, 255)
SKY = (125, 190, 245, 255)
LEAF = (70, 170, 90, 255)
PURPLE = (139, 92, 246, 255)
PINK = (230, 70, 140, 255)
BROWN = (168, 120, 70, 255)
GREY = (160, 168, 180, 255)
WHITE_HALF = (255, 255, 255, 128)
BLACK_3Q = (0, 0, 0, 192)


class Pen:
    """Draws in the sprite's own pixel units at low resolution; k = 2 doubles everything."""

    def __init__(self, w, h, k):
        self.k, self.f = k, k * SS
        self.img = Image.new("RGBA", (w * k * SS, h * k * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def _box(self, x0, y0, x1, y1):
        f = self.f
        return [round(x0 * f), round(y0 * f), round(x1 * f) - 1, round(y1 * f) - 1]

    def rect(self, x0, y0, x1, y1, fill, r=0):
        if r > 0:
            self.d.rounded_rectangle(self._box(x0, y0, x1, y1), radius=round(r * self.f), fill=fill)
        else:
            self.d.rectangle(self._box(x0, y0, x1, y1), fill=fill)

    def framed(self, x0, y0, x1, y1, border, fill, width=1, r=0):
        """A rectangle with a border of the given width inside its edges."""
        self.rect(x0, y0, x1, y1, border, r)
        w = width / self.k if width < 1 else width
        self.rect(x0 + w, y0 + w, x1 - w, y1 - w, fill, max(r - w, 0))

    def ellipse(self, x0, y0, x1, y1, fill):
        self.d.ellipse(self._box(x0, y0, x1, y1), fill=fill)

    def circle(self, cx, cy, r, fill):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill)

    def polygon(self, points, fill):
        self.d.polygon([(x * self.f, y * self.f) for x, y in points], fill=fill)

    def stroke(self, points, width, fill):
        """A line through the points with round ends and joints."""
        pts = [(x * self.f, y * self.f) for x, y in points]
        w = width * self.f
        self.d.line(pts, fill=fill, width=round(w))
        for x, y in pts:
            self.d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=fill)

    def arc(self, cx, cy, r, start, end, width, fill):
        """An arc of the circle through the middle of the stroke, clockwise from start (degrees)."""
        f, half = self.f, width / 2
        self.d.arc([(cx - r - half) * f, (cy - r - half) * f, (cx + r + half) * f, (cy + r + half) * f],
                   start, end, fill=fill, width=round(width * f))

    def result(self):
        return self.img.convert("RGBa").reduce(SS).convert("RGBA")


# ---- The drawings. Each takes a pen and the sprite's size in low-resolution pixels.

def badge(p, w, h, colour):
    p.circle(w / 2, h / 2, w / 2, colour)


def icon_error(p, w, h):
    badge(p, w, h, RED)
    c, a = w / 2, w * 0.19
    p.stroke([(c - a, c - a), (c + a, c + a)], w / 9, PAPER)
    p.stroke([(c + a, c - a), (c - a, c + a)], w / 9, PAPER)


def icon_question(p, w, h):
    badge(p, w, h, INDIGO)
    c, s = w / 2, w / 24
    p.arc(c, 9.6 * s, 4.1 * s, 180, 405, 2.6 * s, PAPER)
    p.stroke([(c + 2.9 * s, 12.5 * s), (c, 14.4 * s), (c, 15.2 * s)], 2.6 * s, PAPER)
    p.circle(c, 18.6 * s, 1.6 * s, PAPER)


def icon_info(p, w, h):
    badge(p, w, h, BLUE)
    c, s = w / 2, w / 24
    p.circle(c, 6.8 * s, 1.8 * s, PAPER)
    p.stroke([(c, 10.8 * s), (c, 17.6 * s)], 3 * s, PAPER)


def arrow_left(p, w, h):
    p.polygon([(w - 0.5, 0.5), (w - 0.5, h - 0.5), (0.5, h / 2)], INK)


def arrow_right(p, w, h):
    p.polygon([(0.5, 0.5), (0.5, h - 0.5), (w - 0.5, h / 2)], INK)


def check_box(p, w, h):
    p.framed(0, 0, w, h, LINE, PAPER, 1, 2)


def tick(p, w, h):
    # A check mark with a white rim, so that it reads over icons and any background.
    s = w / 12
    pts = [(2.8 * s, 6.3 * s), (5.0 * s, 8.6 * s), (9.4 * s, 3.4 * s)]
    p.stroke(pts, 3.4 * s, PAPER)
    p.stroke(pts, 1.9 * s, GREEN)


def traffic_corner(p, w, h):
    # The top-left corner of the network traffic box: a quarter of a half-white disc whose rim, one
    # display pixel wide, continues the box's dark side line and its top band's edge line.
    r, px = w, 1 / p.k
    p.ellipse(px / 2, px / 2, 2 * r - px / 2, 2 * r - px / 2, BLACK_3Q)
    p.ellipse(1.5 * px, 1.5 * px, 2 * r - 1.5 * px, 2 * r - 1.5 * px, WHITE_HALF)


def picture_frame(p, w, h):
    p.framed(0, 1, w, h - 1, LINE, PAGE, 1, 1.5)
    s = w / 16
    p.polygon([(2 * s, 12.5 * s), (6 * s, 7.5 * s), (9 * s, 10.5 * s), (11 * s, 8.5 * s),
               (14 * s, 12.5 * s)], GREY)
    p.circle(11 * s, 5 * s, 1.5 * s, GREY)


def picture_failed(p, w, h):
    picture_frame(p, w, h)
    s = w / 16
    p.circle(12 * s, 11.5 * s, 4 * s, RED)
    p.stroke([(10.6 * s, 10.1 * s), (13.4 * s, 12.9 * s)], 1.3 * s, PAPER)
    p.stroke([(13.4 * s, 10.1 * s), (10.6 * s, 12.9 * s)], 1.3 * s, PAPER)


def picture_loading(p, w, h):
    picture_frame(p, w, h)
    s = w / 16
    p.circle(12 * s, 11.5 * s, 4 * s, BLUE)
    p.stroke([(12 * s, 9.4 * s), (12 * s, 11.5 * s), (13.6 * s, 12.5 * s)], 1.2 * s, PAPER)


def expand_box(p, w, h, minus_only):
    p.framed(0, 0, w, h, LINE, PAPER, 1, 1)
    # Bars one unit thick through the middle pixel: a 9-pixel box has one.
    c, a = w / 2, w * 0.28
    p.rect(c - a, c - 0.5, c + a, c + 0.5, INK)
    if not minus_only:
        p.rect(c - 0.5, c - a, c + 0.5, c + a, INK)


def folder(p, w, h):
    s = w / 12
    p.rect(0, 1 * s, 5 * s, 4 * s, AMBER_DARK, 1 * s)
    p.rect(0, 2 * s, 12 * s, 11 * s, AMBER_DARK, 1 * s)
    p.rect(0, 4 * s, 12 * s, 11 * s, AMBER, 1 * s)


def page(p, w, h):
    # A sheet with its top-right corner folded; the mark area is about x 3-9, y 4-11.
    s = w / 12
    outline = [(1 * s, 0), (8 * s, 0), (11 * s, 3 * s), (11 * s, 12 * s), (1 * s, 12 * s)]
    p.polygon(outline, LINE)
    t = 1 / p.k
    inner = [(1 * s + t, t), (8 * s - t / 2, t), (11 * s - t, 3 * s + t / 2), (11 * s - t, 12 * s - t),
             (1 * s + t, 12 * s - t)]
    p.polygon(inner, PAGE)
    p.polygon([(8 * s, 0), (11 * s, 3 * s), (8 * s, 3 * s)], LINE)


def lines(p, s, colour, rows, short_last=True):
    for i, y in enumerate(rows):
        right = 7.5 if short_last and i == len(rows) - 1 else 8.5
        p.rect(3.5 * s, y * s, right * s, y * s + max(1 / p.k, 0.9 * s), colour)


def file_archive(p, w, h):
    page(p, w, h)
    s = w / 12
    p.rect(3.5 * s, 4.5 * s, 8.5 * s, 7.5 * s, BROWN, 0.5 * s)
    p.rect(3.5 * s, 5.6 * s, 8.5 * s, 6.4 * s, AMBER)
    for y in (1.5, 8.5, 10):
        p.rect(5.5 * s, y * s, 6.5 * s, (y + 1) * s, BROWN)


def file_document(p, w, h):
    page(p, w, h)
    s = w / 12
    p.rect(3.5 * s, 4 * s, 8.5 * s, 5.5 * s, BLUE)
    lines(p, s, BLUE, [7, 9])


def file_text(p, w, h):
    page(p, w, h)
    lines(p, w / 12, GREY, [4, 6, 8, 9.8])


def file_other(p, w, h):
    page(p, w, h)


def file_picture(p, w, h):
    s = w / 12
    p.framed(0, 1 * s, 12 * s, 11 * s, LINE, SKY, 1, 1 * s)
    p.polygon([(1.5 * s, 9.5 * s), (4.5 * s, 5.5 * s), (7 * s, 8 * s), (8.5 * s, 6.5 * s),
               (10.5 * s, 9.5 * s)], LEAF)
    p.circle(8.5 * s, 4 * s, 1.1 * s, AMBER)


def file_video(p, w, h):
    s = w / 12
    p.rect(0, 1 * s, 12 * s, 11 * s, PURPLE, 1.2 * s)
    p.polygon([(4.5 * s, 3.8 * s), (4.5 * s, 8.2 * s), (8.3 * s, 6 * s)], PAPER)


def file_audio(p, w, h):
    s = w / 12
    p.circle(6 * s, 6 * s, 5.6 * s, PINK)
    p.rect(6.3 * s, 2.6 * s, 7.4 * s, 8 * s, PAPER)
    p.polygon([(7.4 * s, 2.6 * s), (9.4 * s, 3.6 * s), (9.4 * s, 4.8 * s), (7.4 * s, 3.8 * s)], PAPER)
    p.ellipse(3.9 * s, 6.6 * s, 7.4 * s, 9.2 * s, PAPER)


def file_program(p, w, h):
    s = w / 12
    p.framed(0, 1 * s, 12 * s, 11 * s, INK, PAGE, 1, 1 * s)
    p.rect(0, 1 * s, 12 * s, 4 * s, INK, 1 * s)
    p.rect(0, 3 * s, 12 * s, 4 * s, INK)
    p.stroke([(3.2 * s, 5.8 * s), (4.9 * s, 7.3 * s), (3.2 * s, 8.8 * s)], 0.95 * s, INK)
    p.rect(5.8 * s, 8.2 * s, 8.5 * s, 9.2 * s, INK)


def button_frame(p, w, h):
    p.framed(0, 0, w, h, LINE, PAGE, 1, 3)


def trash(p, w, h):
    s = w / 14
    p.rect(5 * s, 1 * s, 9 * s, 3 * s, RED, 0.8 * s)
    p.rect(2 * s, 2.5 * s, 12 * s, 4 * s, RED, 0.6 * s)
    p.polygon([(3 * s, 4.5 * s), (11 * s, 4.5 * s), (10.3 * s, 13 * s), (3.7 * s, 13 * s)], RED)
    for x in (5.3, 7, 8.7):
        p.rect((x - 0.5) * s, 6 * s, (x + 0.5) * s, 11.5 * s, PAPER)


def corner_marks(p, s, inward):
    # Four diagonal arrows of a 14-unit square, pointing to the middle or out to the corners.
    for fx in (0, 1):
        for fy in (0, 1):
            def at(x, y):
                return ((14 - x if fx else x) * s, (14 - y if fy else y) * s)
            p.stroke([at(1.5, 1.5), at(5, 5)], 1.5 * s, INK)
            if inward:
                p.stroke([at(5, 2.4), at(5, 5), at(2.4, 5)], 1.5 * s, INK)
            else:
                p.stroke([at(1.5, 4.1), at(1.5, 1.5), at(4.1, 1.5)], 1.5 * s, INK)


def zoom_fit(p, w, h):
    corner_marks(p, w / 14, True)


def zoom_full(p, w, h):
    corner_marks(p, w / 14, False)


def magnifier(p, s, plus):
    # The lens is centred on a pixel, so that its one-pixel plus and minus bars stay sharp.
    c = 6.5 * s
    p.circle(c, c, 4.9 * s, PAPER)
    p.arc(c, c, 4.6 * s, 0, 360, 1.5 * s, INK)
    p.stroke([(9.9 * s, 9.9 * s), (12.6 * s, 12.6 * s)], 2.4 * s, INK)
    p.rect(4 * s, 6 * s, 9 * s, 7 * s, BLUE)
    if plus:
        p.rect(6 * s, 4 * s, 7 * s, 9 * s, BLUE)


def zoom_in(p, w, h):
    magnifier(p, w / 14, True)


def zoom_out(p, w, h):
    magnifier(p, w / 14, False)


def mirrored(draw, flip_x, flip_y):
    def transform(img):
        if flip_x:
            img = img.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        if flip_y:
            img = img.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        return img
    return draw, transform


# Sprite number -> (name, width, height, drawing, hot spot at low resolution or "mid-left").
# The hot spot is the top-left corner, but the check box and the tick are placed by the middle of
# their left edge, so that a tick drawn at the box's point lies inside it.
SKIN = {
    0: ("error", 24, 24, icon_error, None),
    1: ("question", 24, 24, icon_question, None),
    43: ("arrow left", 7, 11, arrow_left, None),
    44: ("arrow right", 7, 11, arrow_right, None),
    52: ("info", 24, 24, icon_info, None),
    56: ("check box", 12, 12, check_box, "mid-left"),
    57: ("tick", 12, 12, tick, "mid-left"),
    58: ("traffic box top left", 6, 6, mirrored(traffic_corner, False, False), None),
    59: ("traffic box top right", 6, 6, mirrored(traffic_corner, True, False), None),
    60: ("traffic box bottom left", 6, 6, mirrored(traffic_corner, False, True), None),
    61: ("traffic box bottom right", 6, 6, mirrored(traffic_corner, True, True), None),
    62: ("picture failed", 16, 16, picture_failed, None),
    63: ("picture loading", 16, 16, picture_loading, None),
    78: ("expand box closed", 9, 9, lambda p, w, h: expand_box(p, w, h, False), None),
    79: ("expand box open", 9, 9, lambda p, w, h: expand_box(p, w, h, True), None),
    81: ("folder", 12, 12, folder, None),
    82: ("archive", 12, 12, file_archive, None),
    83: ("document", 12, 12, file_document, None),
    84: ("text", 12, 12, file_text, None),
    85: ("other file", 12, 12, file_other, None),
    86: ("picture", 12, 12, file_picture, None),
    87: ("video", 12, 12, file_video, None),
    88: ("audio", 12, 12, file_audio, None),
    89: ("program", 12, 12, file_program, None),
}

BUTTONS = {
    2: ("button frame", 18, 12, button_frame, None),
    6: ("delete", 14, 14, trash, None),
    16: ("fit", 14, 14, zoom_fit, None),
    17: ("full size", 14, 14, zoom_full, None),
    18: ("zoom in", 14, 14, zoom_in, None),
    19: ("zoom out", 14, 14, zoom_out, None),
}

# The numbers that the program draws; a missing one stops the program, so it stops the build.
REQUIRED = {
    "spr": [0, 1, 43, 44, 52, 56, 57, 58, 59, 60, 61, 62, 63, 78, 79, 81] + list(range(82, 90)),
    "buttons": [2, 6, 16, 17, 18, 19],
}

# Numbers in between get this blank cell, so that no number below the highest is undefined.
BLANK = ("unused", 4, 4, None, None)


def render(entry, k):
    name, w, h, drawing, hot = entry
    transform = None
    if isinstance(drawing, tuple):
        drawing, transform = drawing
    pen = Pen(w, h, k)
    if drawing:
        drawing(pen, w, h)
    img = pen.result()
    if transform:
        img = transform(img)
    hot_xy = (0, (h * k) // 2) if hot == "mid-left" else (0, 0)
    return img, hot_xy


def quantise(img):
    """The picture and mask bytes of an RGBA sprite: mask levels and 5-6-5 exact colours."""
    rgb, mask = [], []
    for r, g, b, a in img.getdata():
        level = min(LEVELS, key=lambda lv: abs(lv[0] - a))
        if level[1] == 0:
            rgb.append(KEY)
        else:
            rgb.append((min(r + 4, 255) & 0xF8, min(g + 2, 255) & 0xFC, min(b + 4, 255) & 0xF8))
        mask.append(level[1])
    return rgb, mask


def pack(sprites, sheet_width, gap):
    """Shelf packing from (gap, gap) on: the sheet's top-left pixel stays transparent."""
    places, x, y, shelf = {}, gap, gap, 0
    for n, (img, _) in sprites.items():
        w, h = img.size
        if x + w + gap > sheet_width:
            x, y, shelf = gap, y + shelf + gap, 0
        places[n] = (x, y)
        x += w + gap
        shelf = max(shelf, h)
    return places, y + shelf + gap


def build(table, required, k, base, title, out):
    missing = [n for n in required if n not in table]
    if missing:
        sys.exit("%s: no drawing for sprite %s" % (base, ", ".join(map(str, missing))))
    top = max(table)
    rendered, blank = {}, None
    for n in range(top + 1):
        if n in table:
            rendered[n] = render(table[n], k)
            if n in required and not any(a for *_, a in rendered[n][0].getdata()):
                sys.exit("%s: sprite %d has no ink" % (base, n))
        elif blank is None:
            blank = render(BLANK, k)
    drawn = dict(rendered)
    if blank:
        drawn["blank"] = blank
    sheet_width = 128 * k
    places, height = pack(drawn, sheet_width, 2 * k)
    for n, (img, _) in drawn.items():
        x, y = places[n]
        if x + img.size[0] > sheet_width or y + img.size[1] > height:
            sys.exit("%s: sprite %s does not fit the sheet" % (base, n))

    rgb = [KEY] * (sheet_width * height)
    mask = [0] * (sheet_width * height)
    for n, (img, _) in drawn.items():
        x0, y0 = places[n]
        w, h = img.size
        pixels, levels = quantise(img)
        for y in range(h):
            for x in range(w):
                at = (y0 + y) * sheet_width + x0 + x
                rgb[at] = pixels[y * w + x]
                mask[at] = levels[y * w + x]
    sheet = Image.new("RGB", (sheet_width, height))
    sheet.putdata(rgb)
    grey = Image.new("L", (sheet_width, height))
    grey.putdata(mask)
    sheet.save(os.path.join(out, base + ".pcx"))
    grey.save(os.path.join(out, base + "_m.pcx"))

    lines = ["; %s" % title, "; number x y width height hot-x hot-y; unused numbers show a blank cell",
             "*%s.pcx %s_m.pcx" % (base, base)]
    for n in range(top + 1):
        key = n if n in table else "blank"
        img, (hx, hy) = drawn[key]
        x, y = places[key]
        if n in table:
            lines.append("; %s" % table[n][0])
        lines.append("%d %d %d %d %d %d %d" % (n, x, y, img.size[0], img.size[1], hx, hy))
    return lines, sheet, grey


def write_preview(sheet, grey, path, zoom):
    """The sheet as the sprite set shows it, over a mid grey, enlarged."""
    back = Image.new("RGB", sheet.size, (128, 128, 128))
    levels = {m: a for a, m in LEVELS}
    alpha = grey.point(lambda m: levels.get(m, 0))
    back.paste(sheet, (0, 0), alpha)
    back.resize((sheet.size[0] * zoom, sheet.size[1] * zoom), Image.Resampling.NEAREST).save(path)


def write_description(path, lines):
    with open(path, "w", newline="") as f:
        for line in lines:
            if len(line) >= 127:
                sys.exit("description line too long: " + line)
            f.write(line + "\r\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_skin.py OUT PREVIEW")
    out, preview = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    os.makedirs(preview, exist_ok=True)
    jobs = [
        ("spr.txt", SKIN, REQUIRED["spr"], 1, "skin", "The skin for screens below 480 pixels", 4),
        ("spr_hi.txt", SKIN, REQUIRED["spr"], 2, "skin_hi", "The skin for screens of 480 pixels", 2),
        ("buttons.txt", BUTTONS, REQUIRED["buttons"], 1, "buttons", "Menu and toolbar icons", 4),
    ]
    for description, table, required, k, base, title, zoom in jobs:
        lines, sheet, grey = build(table, required, k, base, title, out)
        write_description(os.path.join(out, description), lines)
        write_preview(sheet, grey, os.path.join(preview, base + ".png"), zoom)


if __name__ == "__main__":
    main()
