#!/usr/bin/env python3
"""Packs the rendered PNGs into qinghe-fenban.ico (PNG-compressed icon images) for Windows: the
program's icon, its shortcuts' and the task files' icon. Run by render-png.sh; the .ico is committed."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(os.path.join(here, f"qinghe-fenban-{s}.png"), "rb").read() for s in sizes]
offset = 6 + 16 * len(sizes)
out = struct.pack("<HHH", 0, 1, len(sizes))
for size, data in zip(sizes, images):
    side = 0 if size == 256 else size  # 0 means 256
    out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(os.path.join(here, "qinghe-fenban.ico"), "wb") as f:
    f.write(out + b"".join(images))
