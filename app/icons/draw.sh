#!/usr/bin/env bash
# Draws the application icon (a tape reel whose tape runs out as a yellow wave)
# at 1024 px and scales it to the hicolor sizes. Needs ImageMagick and python3.
set -euo pipefail
cd "$(dirname "$0")"
tape=$(python3 -c "
import math
dots = []
for i in range(401):
    x = 400 + i * 500 / 400
    y = 680 if x < 520 else 680 - 110 * math.sin(2 * math.pi * (x - 520) / 190)
    dots.append('circle %.1f,%.1f %.1f,%.1f' % (x, y, x + 34, y))
print(' '.join(dots))")
big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
convert -size 1024x1024 xc:none \
  -fill '#780000' -draw 'roundrectangle 32,32 992,992 170,170' \
  -fill '#f2f2f2' -draw 'circle 400,430 400,700' \
  -fill '#780000' -draw 'circle 400,430 400,500' -draw 'circle 400,280 400,340' \
  -draw 'circle 530,505 530,565' -draw 'circle 270,505 270,565' \
  -fill '#f2f2f2' -draw 'circle 400,430 400,455' \
  -fill '#ffff00' -draw "$tape" \
  -depth 8 "$big"
for size in 16 22 24 32 48 64 128 256; do
  convert "$big" -filter Lanczos -resize "${size}x${size}" -depth 8 "spoolwave-$size.png"
done
