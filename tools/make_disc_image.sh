#!/bin/sh
# Makes the disc's ISO 9660 image, with Joliet and Rock Ridge names so that every name keeps its
# case and its spaces ("Art Book.pdf", "catalog cd/Kestlow.exe") on Windows and on Linux:
#   tools/make_disc_image.sh DISC IMAGE.iso
# Checks the disc folder first (tools/check_disc.py) and refuses to make an image of a disc that
# is not ready. The volume label is autorun.inf's label= line. Needs Debian's xorriso.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 DISC IMAGE.iso" >&2; exit 2; }
disc=$1 image=$2
tools=$(dirname "$0")

if ! /usr/bin/python3 "$tools/check_disc.py" "$disc"; then
    echo "make_disc_image: $disc is not ready; no image was made" >&2
    exit 1
fi

# The label as Windows shows it; ISO 9660 allows 32 characters.
label=$(tr -d '\r' < "$disc/autorun.inf" | sed -n 's/^[Ll][Aa][Bb][Ee][Ll][ \t]*=[ \t]*//p' | head -n 1 | cut -c1-32)
[ -n "$label" ] || label=ORVANE

rm -f "$image"
xorriso -as mkisofs -quiet -iso-level 3 -J -joliet-long -R -V "$label" -o "$image" "$disc"
echo "made $image (label \"$label\")"
