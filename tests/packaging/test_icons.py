"""Checks of the committed icon files: the sizes the hicolor theme expects,
the 16-colour MAINICON, that the files are what the icon script draws now,
and that the SVG shows the same picture as the 256 pixel PNG."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import pngread

ICONS = Path(os.environ["AH_ICON_DIRECTORY"])
NAME = "ackermann-und-hofstadter"
HICOLOR_SIZES = (16, 32, 48, 256)


def hicolor(size, root=ICONS):
    return root / "hicolor" / f"{size}x{size}" / "apps" / f"{NAME}.png"


def premultiplied(pixel):
    r, g, b, a = pixel
    return (r * a / 255, g * a / 255, b * a / 255, a)


class HicolorIcons(unittest.TestCase):
    def test_each_size_holds_an_image_of_that_size(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size):
                image = pngread.read(hicolor(size))
                self.assertEqual((image.width, image.height), (size, size))

    def test_no_stray_sizes(self):
        found = sorted(p.parent.parent.name for p in (ICONS / "hicolor").glob("*/apps/*.png"))
        self.assertEqual(found, sorted(f"{s}x{s}" for s in HICOLOR_SIZES))


class MainIcon(unittest.TestCase):
    def setUp(self):
        self.image = pngread.read(ICONS / "MAINICON.png")

    def test_is_32_by_32(self):
        self.assertEqual((self.image.width, self.image.height), (32, 32))

    def test_has_at_most_16_colours(self):
        self.assertEqual(self.image.colour_type, 3, "an indexed (palette) image")
        self.assertLessEqual(self.image.bit_depth, 4)
        self.assertLessEqual(len(self.image.palette), 16)
        used = {i for line in self.image.indices() for i in line}
        self.assertLess(max(used), len(self.image.palette), "every index names a palette entry")

    def test_transparency_is_a_mask(self):
        # Only fully transparent or fully opaque pixels, as a 16-colour icon
        # with its 1-bit mask has; the rounded corners are transparent.
        pixels = self.image.rgba()
        alphas = {p[3] for line in pixels for p in line}
        self.assertEqual(alphas, {0, 255})
        self.assertEqual(pixels[0][0][3], 0)
        self.assertEqual(pixels[16][16][3], 255)


class Freshness(unittest.TestCase):
    def test_committed_files_are_what_the_script_draws(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, str(ICONS / "render.py"), out], check=True)
            out = Path(out)
            self.assertEqual((out / f"{NAME}.svg").read_text(encoding="utf-8"),
                             (ICONS / f"{NAME}.svg").read_text(encoding="utf-8"))
            pairs = [(hicolor(s, out), hicolor(s)) for s in HICOLOR_SIZES]
            pairs.append((out / "MAINICON.png", ICONS / "MAINICON.png"))
            for drawn, committed in pairs:
                with self.subTest(file=str(committed.relative_to(ICONS))):
                    a, b = pngread.read(drawn), pngread.read(committed)
                    self.assertEqual((a.width, a.height, a.bit_depth, a.colour_type),
                                     (b.width, b.height, b.bit_depth, b.colour_type))
                    self.assertEqual(a.rgba(), b.rgba(), "run render.py and commit its output")


class ScalableIcon(unittest.TestCase):
    def test_svg_shows_the_256_pixel_picture(self):
        with tempfile.TemporaryDirectory() as out:
            rendered = Path(out) / "svg.png"
            subprocess.run([os.environ.get("AH_RSVG_CONVERT", "rsvg-convert"), "-w", "256", "-h", "256",
                            "-o", str(rendered), str(ICONS / f"{NAME}.svg")], check=True)
            svg = pngread.read(rendered).rgba()
        png = pngread.read(hicolor(256)).rgba()
        differences = [max(abs(x - y) for x, y in zip(premultiplied(p), premultiplied(q)))
                       for row_svg, row_png in zip(svg, png) for p, q in zip(row_svg, row_png)]
        # The two renderers place anti-aliased edges a little differently;
        # a wrong colour or a missing part of the tree shows far above this.
        self.assertLess(sum(differences) / len(differences), 2.0)
        self.assertLess(max(differences), 96)


if __name__ == "__main__":
    unittest.main()
