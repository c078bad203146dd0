#!/usr/bin/env bash
# Renders the PNG sizes of the icon from qinghe-fenban.svg (needs rsvg-convert from librsvg2-bin)
# and packs them into the Windows icon qinghe-fenban.ico.
# The PNGs are committed, so a build needs no SVG renderer; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$s" -h "$s" qinghe-fenban.svg -o "qinghe-fenban-$s.png"
done
python3 make-ico.py
