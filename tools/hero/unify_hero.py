#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Puts Tapquest's one hero into a figure drawing.

The hero is the boy of assets/art/common/player.svg: round face with big eyes,
brown hair, orange hoodie, blue jeans, red shoes. Older figure drawings of the
levels drew other characters on the same 220x440 page. This tool keeps each
drawing's pose, props and costume pieces (a cap, a cape, a jumpsuit's name
tag), and gives it the hero: his head (skin, ears, hair and a face that shows
the picture's mood) where the old head was, at its size, and his palette on
the body.

    tools/hero/unify_hero.py FILE.svg...

A drawing that already has the hero's head (a group with class "hero-head")
is left alone, so running it again changes nothing.
"""
import re
import sys

INK = "#1d3557"
SKIN = "#ffd0a1"
HAIR = "#7b4a2a"
HAIR_SHINE = "#a8683f"
HOODIE = "#ff7b47"
JEANS = "#3d5a80"
SHOES = "#e63946"
CHEEK = "#ff8fa3"
MOUTH = "#9d0208"
TONGUE = "#ff6b6b"

OLD_SKINS = {"#f4c095", "#f1c27d"}
OLD_HAIRS = {"#6d4c41", "#6b4226"}
OLD_TOPS = {"#e76f51", "#f4a261"}       # jumpsuit, sweater, burglar's top
OLD_LEGS = {"#264653", "#457b9d"}
BURGLAR = {"#2a9d8f", "#ffb703"}        # beanie and its pompom
CHEEKS = {"#f4978e", "#ff8fa3"}
FACE_INKS = {"#ffffff", INK, "#9d0208", "#6d1a1a", "#000000"}

ELEMENT = re.compile(r"<(circle|ellipse|rect|path|line|polygon|polyline)\b[^>]*?/>|<g\b[^>]*>|</g>", re.S)


def attr(el, name):
    m = re.search(r'\s' + name + r'="([^"]*)"', el)
    return m.group(1) if m else None


def number(el, name, default=0.0):
    v = attr(el, name)
    try:
        return float(v) if v is not None else default
    except ValueError:
        return default


def anchor(el):
    """A point of the element, to tell whether it sits on the head."""
    tag = re.match(r"<(\w+)", el).group(1)
    if tag in ("circle", "ellipse"):
        return number(el, "cx"), number(el, "cy")
    if tag == "rect":
        return number(el, "x") + number(el, "width") / 2, number(el, "y") + number(el, "height") / 2
    if tag == "line":
        return number(el, "x1"), number(el, "y1")
    d = attr(el, "d") or attr(el, "points") or ""
    nums = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", d)[:2]]
    return (nums[0], nums[1]) if len(nums) == 2 else (-1e9, -1e9)


def face(mood):
    """The hero's eyes, brows and mouth, around a head centred at 0,0 of radius 70."""
    eye = lambda x, rx=14, ry=18, pupil=8: (
        f'<ellipse cx="{x}" cy="4" rx="{rx}" ry="{ry}" fill="#ffffff" stroke="{INK}" stroke-width="5"/>'
        f'<circle cx="{x}" cy="6" r="{pupil}" fill="{INK}"/><circle cx="{x + 3}" cy="3" r="2.6" fill="#ffffff"/>')
    cheeks = (f'<ellipse cx="-44" cy="30" rx="12" ry="8" fill="{CHEEK}" fill-opacity="0.7"/>'
              f'<ellipse cx="44" cy="30" rx="12" ry="8" fill="{CHEEK}" fill-opacity="0.7"/>')
    line = f'fill="none" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"'
    if mood == "happy":
        return (cheeks + f'<path d="M-39 8 Q-26 -10 -13 8" {line}/><path d="M13 8 Q26 -10 39 8" {line}/>'
                f'<path d="M-28 30 Q0 70 28 30 Z" fill="{MOUTH}" stroke="{INK}" stroke-width="5"/>'
                f'<path d="M-12 48 Q0 42 12 48 Q0 58 -12 48 Z" fill="{TONGUE}"/>')
    if mood == "scared":
        return (cheeks + eye(-26, 16, 20, 6) + eye(26, 16, 20, 6) +
                f'<path d="M-40 -30 L-16 -22 M16 -22 L40 -30" {line}/>'
                f'<ellipse cx="0" cy="44" rx="13" ry="16" fill="{MOUTH}" stroke="{INK}" stroke-width="5"/>')
    if mood == "dizzy":
        return (f'<path d="M-36 -6 L-16 14 M-16 -6 L-36 14 M16 -6 L36 14 M36 -6 L16 14" {line}/>'
                f'<path d="M-18 42 Q-9 34 0 42 Q9 50 18 42" {line}/>')
    if mood == "sad":
        return (eye(-26, 13, 16, 7) + eye(26, 13, 16, 7) +
                f'<path d="M-40 -20 L-16 -28 M16 -28 L40 -20" {line}/><path d="M-20 48 Q0 30 20 48" {line}/>')
    if mood == "sick":
        return (f'<path d="M-38 4 Q-26 12 -14 4" {line}/><path d="M14 4 Q26 12 38 4" {line}/>'
                f'<path d="M-22 44 Q-11 36 0 44 Q11 52 22 44" {line}/>')
    if mood == "calm":
        return (cheeks + f'<path d="M-38 6 Q-26 14 -14 6" {line}/><path d="M14 6 Q26 14 38 6" {line}/>'
                f'<path d="M-16 36 Q0 48 16 36" {line}/>')
    if mood == "shout":
        return (cheeks + eye(-26) + eye(26) +
                f'<path d="M-22 32 Q0 66 22 32 Z" fill="{MOUTH}" stroke="{INK}" stroke-width="5"/>')
    return (cheeks + eye(-26) + eye(26) +
            f'<path d="M-22 36 Q0 62 22 36 Z" fill="{MOUTH}" stroke="{INK}" stroke-width="5"/>'
            f'<path d="M-10 48 Q0 44 10 48 Q0 56 -10 48 Z" fill="{TONGUE}"/>')


def head(cx, cy, r, mood, skin, back, headgear):
    """The hero's head, centred where the old one was and scaled to its size."""
    s = r / 70.0
    stroke = f'stroke="{INK}" stroke-width="6" stroke-linejoin="round" stroke-linecap="round"'
    parts = [f'<circle cx="-70" cy="8" r="15" fill="{skin}" {stroke}/>',
             f'<circle cx="70" cy="8" r="15" fill="{skin}" {stroke}/>']
    if back:
        parts.append(f'<circle cx="0" cy="0" r="70" fill="{HAIR}" {stroke}/>')
        parts.append(f'<path d="M-40 -42 Q-10 -24 -14 12 M20 -50 Q40 -18 30 16" fill="none" stroke="{HAIR_SHINE}" '
                     f'stroke-width="5" stroke-linecap="round"/>')
        parts += headgear
    else:
        parts.append(f'<circle cx="0" cy="0" r="70" fill="{skin}" {stroke}/>')
        parts.append(f'<path d="M-71 6 C-80 -98 80 -98 71 6 C62 -22 40 -36 12 -30 C-2 -44 -34 -46 -50 -26 '
                     f'C-60 -16 -66 -6 -71 6 Z" fill="{HAIR}" {stroke}/>')
        parts.append(f'<path d="M-30 -52 C-10 -66 20 -66 38 -52" fill="none" stroke="{HAIR_SHINE}" stroke-width="5" '
                     f'stroke-linecap="round"/>')
        parts += headgear
        parts.append(face(mood))
    inner = "".join(parts)
    # stroke="none": a figure drawn inside a stroked group must not outline his pupils.
    return f'<g class="hero-head" stroke="none" transform="translate({cx:g} {cy:g}) scale({s:.4g})">{inner}</g>'


def relative(el, cx, cy, s):
    """An element drawn in page coordinates, placed inside the head's group."""
    return f'<g transform="scale({1 / s:.4g}) translate({-cx:g} {-cy:g})">{el}</g>'


def mood_of(name):
    for key, mood in (("happy", "happy"), ("scared", "scared"), ("fall", "scared"), ("burning", "scared"),
                      ("bitten", "scared"), ("dizzy", "dizzy"), ("burnt", "dizzy"), ("down", "dizzy"),
                      ("hurt", "sad"), ("sad", "sad"), ("cough", "sick"), ("sick", "sick"), ("frozen", "sad"),
                      ("pray", "calm"), ("kneel", "scared"), ("wet", "sad"), ("hungry", "sad"),
                      ("throw", "shout"), ("sling", "shout"), ("torch", "shout")):
        if key in name:
            return mood
    return "smile"


def recolour(el, skin):
    if el.startswith("</"):
        return el
    fill, stroke = attr(el, "fill"), attr(el, "stroke")
    tag = re.match(r"<(\w+)", el).group(1)
    x, y = anchor(el)
    if fill in OLD_SKINS:
        el = el.replace(f'fill="{fill}"', f'fill="{skin}"')
    elif fill in OLD_TOPS:
        el = el.replace(f'fill="{fill}"', f'fill="{HOODIE}"')
    elif fill in OLD_LEGS and tag == "rect" and y < 395:
        el = el.replace(f'fill="{fill}"', f'fill="{JEANS}"')
    elif fill in OLD_LEGS | {INK} and tag in ("rect", "ellipse") and y >= 395:
        el = el.replace(f'fill="{fill}"', f'fill="{SHOES}"')
    if stroke in OLD_TOPS:
        el = el.replace(f'stroke="{stroke}"', f'stroke="{HOODIE}"')
    return el


def unify(svg, name):
    if 'class="hero-head"' in svg:
        return svg
    items = [(m.start(), m.end(), m.group(0)) for m in ELEMENT.finditer(svg)]
    heads = [i for i, (_, _, el) in enumerate(items)
             if el.startswith("<circle") and 45 <= number(el, "r") <= 75 and abs(number(el, "cx") - 110) < 30]
    if not heads:
        raise SystemExit(f"{name}: no head found")
    h = heads[0]
    head_el = items[h][2]
    cx, cy, r = number(head_el, "cx"), number(head_el, "cy"), number(head_el, "r")
    old_fill = attr(head_el, "fill")
    if old_fill in (SKIN, HAIR):
        return svg  # drawn as the hero already (from the front, or from behind)
    back = old_fill in OLD_HAIRS
    skin = SKIN if old_fill in OLD_SKINS or back else old_fill  # a tinted face keeps its tint
    # The head's pieces follow its circle, until something lies off the head.
    end = h + 1
    headgear, extras = [], []
    while end < len(items):
        el = items[end][2]
        if el.startswith("<g") or el.startswith("</g"):
            break
        x, y = anchor(el)
        if not (cx - r - 30 <= x <= cx + r + 110 and cy - r - 40 <= y <= cy + r + 12):
            break
        fill = attr(el, "fill")
        if fill in OLD_HAIRS or fill in BURGLAR or fill in CHEEKS:
            pass  # his own hair and face replace them
        elif el.startswith("<rect") and fill == INK and number(el, "width") > r:
            pass  # a burglar's mask
        elif fill in FACE_INKS or fill in (None, "none"):
            pass  # eyes, brows, mouth
        elif fill in OLD_SKINS:
            extras.append(recolour(el, skin))
        else:
            headgear.append(relative(el, cx, cy, r / 70.0))  # a cap, a cowl: worn over his head
        end += 1
    out = []
    last = 0
    for i, (a, b, el) in enumerate(items):
        out.append(svg[last:a])
        last = b
        if i == h:
            out.append(head(cx, cy, r, mood_of(name), skin, back, headgear))
            out.extend(extras)
        elif h < i < end:
            continue
        else:
            out.append(recolour(el, skin))
    out.append(svg[last:])
    return "".join(out)


def main(paths):
    for p in paths:
        with open(p, encoding="utf-8") as f:
            svg = f.read()
        new = unify(svg, p)
        if new != svg:
            with open(p, "w", encoding="utf-8") as f:
                f.write(new)


if __name__ == "__main__":
    main(sys.argv[1:])
