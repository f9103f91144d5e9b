#!/usr/bin/env bash
# Draws the application icons (ImageMagick): a square mark with a cut corner and
# a white "V" over a stylised receipt edge. Writes the five icon files beside it.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 512x512 xc:none \
  -fill '#0b5d4b' -draw 'polygon 0,0 400,0 512,112 512,512 0,512' \
  -fill '#f4b41a' -draw 'polygon 400,0 512,112 400,112' \
  -fill white -draw 'polygon 96,112 184,112 256,332 328,112 416,112 300,424 212,424' \
  -fill '#0b5d4b' -draw 'polygon 212,424 300,424 284,468 228,468' \
  -fill '#f4b41a' -draw 'rectangle 96,448 416,464' \
  "$tmp/512.png"

convert "$tmp/512.png" -resize 32x32 -strip -depth 8 32x32.png
convert "$tmp/512.png" -resize 128x128 -strip -depth 8 128x128.png
convert "$tmp/512.png" -resize 256x256 -strip -depth 8 -density 144 -units PixelsPerInch 128x128@2x.png
convert "$tmp/512.png" -depth 8 -define icon:auto-resize=256,64,48,32,16 icon.ico

# ICNS: the "icns" header, then one PNG per size under its type code
# (ic07 128 px, ic08 256 px, ic09 512 px); every length is big-endian and counts its own header.
convert "$tmp/512.png" -resize 128x128 -strip -depth 8 "$tmp/ic07.png"
convert "$tmp/512.png" -resize 256x256 -strip -depth 8 "$tmp/ic08.png"
convert "$tmp/512.png" -strip -depth 8 "$tmp/ic09.png"
be32() { printf '%08x' "$1" | xxd -r -p; }
{
  total=8
  for t in ic07 ic08 ic09; do total=$((total + 8 + $(stat -c %s "$tmp/$t.png"))); done
  printf 'icns'; be32 "$total"
  for t in ic07 ic08 ic09; do
    printf '%s' "$t"; be32 $((8 + $(stat -c %s "$tmp/$t.png"))); cat "$tmp/$t.png"
  done
} > icon.icns
