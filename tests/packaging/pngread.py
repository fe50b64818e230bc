"""A small PNG reader for the icon checks: enough of the format to read
back what the icon script and an SVG renderer write (8-bit RGB/RGBA, grey,
and palette images of any bit depth, non-interlaced)."""

import zlib


class Png:
    def __init__(self, width, height, bit_depth, colour_type, palette, transparency, rows):
        self.width = width
        self.height = height
        self.bit_depth = bit_depth
        self.colour_type = colour_type
        self.palette = palette          # list of (r, g, b), empty unless indexed
        self.transparency = transparency  # alpha of the first palette entries
        self.rows = rows                # per row, the unfiltered sample values

    def indices(self):
        """Palette indices of every pixel, row by row (indexed images only)."""
        per_byte = 8 // self.bit_depth
        mask = (1 << self.bit_depth) - 1
        result = []
        for row in self.rows:
            line = []
            for x in range(self.width):
                byte = row[x // per_byte]
                shift = 8 - self.bit_depth * (x % per_byte + 1)
                line.append((byte >> shift) & mask)
            result.append(line)
        return result

    def rgba(self):
        """Every pixel as (r, g, b, a), row by row."""
        if self.colour_type == 3:
            alpha = list(self.transparency) + [255] * (len(self.palette) - len(self.transparency))
            return [[self.palette[i] + (alpha[i],) for i in line] for line in self.indices()]
        if self.bit_depth != 8:
            raise ValueError("only 8-bit direct colour is read")
        channels = {0: 1, 2: 3, 4: 2, 6: 4}[self.colour_type]
        result = []
        for row in self.rows:
            line = []
            for x in range(self.width):
                px = row[x * channels:(x + 1) * channels]
                if self.colour_type == 0:
                    line.append((px[0], px[0], px[0], 255))
                elif self.colour_type == 4:
                    line.append((px[0], px[0], px[0], px[1]))
                elif self.colour_type == 2:
                    line.append((px[0], px[1], px[2], 255))
                else:
                    line.append(tuple(px))
            result.append(line)
        return result


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc = int.from_bytes(data[pos + 8 + length:pos + 12 + length], "big")
        if len(body) != length or zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError(f"damaged {kind!r} chunk")
        yield kind, body
        pos += 12 + length
        if kind == b"IEND":
            return
    raise ValueError("no IEND chunk")


def read(path):
    with open(path, "rb") as file:
        data = file.read()
    header = palette_data = None
    transparency = b""
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = body
        elif kind == b"PLTE":
            palette_data = body
        elif kind == b"tRNS":
            transparency = body
        elif kind == b"IDAT":
            idat += body
    if header is None:
        raise ValueError("no IHDR chunk")
    width = int.from_bytes(header[0:4], "big")
    height = int.from_bytes(header[4:8], "big")
    bit_depth, colour_type, _, _, interlace = header[8:13]
    if interlace:
        raise ValueError("interlaced images are not read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits_per_pixel = channels * bit_depth
    stride = (width * bits_per_pixel + 7) // 8
    step = max(bits_per_pixel // 8, 1)
    raw = zlib.decompress(idat)
    if len(raw) != height * (stride + 1):
        raise ValueError("image data of the wrong length")
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            up_left = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[x] = (line[x] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown filter {kind}")
        rows.append(bytes(line))
        previous = line
    palette = []
    if palette_data is not None:
        palette = [tuple(palette_data[i:i + 3]) for i in range(0, len(palette_data), 3)]
    return Png(width, height, bit_depth, colour_type, palette, transparency, rows)
