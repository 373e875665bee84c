#!/bin/sh
# Makes the disc's ISO 9660 image with Joliet and Rock Ridge names, after checking the disc:
#   tools/make_disc_image.sh [OPTIONS] DISC IMAGE.iso      (--help lists the options)
# The work is done by tools/disc_image.py. Needs Debian's python3 and xorriso.
[ -x /usr/bin/python3 ] || {
    echo "make_disc_image: python3 is not installed: it comes in Debian's python3 package (apt-get install python3)" >&2
    exit 1
}
# The folder of this script itself, also when it is started through a link (one in a bin folder).
exec /usr/bin/python3 "$(dirname "$(readlink -f "$0")")/disc_image.py" "$@"
