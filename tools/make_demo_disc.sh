#!/bin/sh
# Makes a demo disc folder for trying the menu:
#   tools/make_demo_disc.sh DISC linux|win32 MENU-PROGRAM [STUBS-FOLDER]
# DISC gets the menu program, autorun.inf, a stub installer "setup.exe", the shop program
# "catalog cd/Kestlow.exe", a stub game, a small art book, a help file and the website shortcut.
# On Linux the stubs are small scripts with the execute bit; for Windows they are the programs
# built from tools/stub_program.c, found in STUBS-FOLDER.
#
# The stub installer installs the stub game into DISC/../demo-install/Orvane and records that in
# the registry (the menu's registry folder: ORVANE_REGISTRY_DIR); run again, it uninstalls.
# Every stub appends "name|working directory|arguments" to $ORVANE_STUB_LOG when that is set.
set -eu
disc=$1 kind=$2 menu=$3 stubs=${4:-}
address=${ORVANE_START_PAGE:?the build passes its website address in ORVANE_START_PAGE}

rm -rf "$disc"
mkdir -p "$disc/demki" "$disc/catalog cd" "$disc/game"

printf '[autorun]\r\nopen=orvane-menu.exe\r\nicon=orvane-menu.exe,0\r\nlabel=Orvane Skelmar\r\n' > "$disc/autorun.inf"
printf '[InternetShortcut]\r\nURL=%s\r\n' "$address" > "$disc/ironmoss.url"

# A small but real PDF: one page with a line of text.
pdf() {
    stream='BT /F1 24 Tf 72 720 Td (Orvane Skelmar - Art Book) Tj ET'
    o1='1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj'
    o2='2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj'
    o3='3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >> endobj'
    o4="4 0 obj << /Length ${#stream} >> stream
$stream
endstream endobj"
    o5='5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj'
    head='%PDF-1.4'
    off1=$(( ${#head} + 1 ))
    off2=$(( off1 + ${#o1} + 1 ))
    off3=$(( off2 + ${#o2} + 1 ))
    off4=$(( off3 + ${#o3} + 1 ))
    off5=$(( off4 + ${#o4} + 1 ))
    xref=$(( off5 + ${#o5} + 1 ))
    printf '%s\n%s\n%s\n%s\n%s\n%s\n' "$head" "$o1" "$o2" "$o3" "$o4" "$o5"
    printf 'xref\n0 6\n0000000000 65535 f \n'
    for o in $off1 $off2 $off3 $off4 $off5; do printf '%010d 00000 n \n' "$o"; done
    printf 'trailer << /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$xref"
}
pdf > "$disc/Art Book.pdf"

# The demos help file: a stand-in with the compiled-help signature, for the menu to hand on.
printf 'ITSF\003\000\000\000Orvane Skelmar demos\n' > "$disc/demki/index.chm"

if [ "$kind" = linux ]; then
    cp "$menu" "$disc/orvane-menu"
    # One write per record, so that a test reading the log never sees half a line.
    log='[ -n "${ORVANE_STUB_LOG:-}" ] && { line="$(basename "$0")|$PWD"; for a in "$@"; do line="$line|$a"; done; printf "%s\n" "$line" >> "$ORVANE_STUB_LOG"; }'
    cat > "$disc/game/orvane.exe" <<STUB
#!/bin/sh
$log
echo "Orvane Skelmar would start here (arguments: \$*)" >&2
STUB
    cat > "$disc/catalog cd/Kestlow.exe" <<STUB
#!/bin/sh
$log
echo "The Kestlow catalogue would open here" >&2
STUB
    cat > "$disc/setup.exe" <<'STUB'
#!/bin/sh
# The demo installer: installs the stub game, or removes it when it is installed.
LOGLINE
disc=$(cd "$(dirname "$0")" && pwd)
target=$(cd "$disc/.." && pwd)/demo-install/Orvane
reg=${ORVANE_REGISTRY_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/orvane-menu/registry}
mkdir -p "$reg"
if [ -d "$target" ] && grep -q '^@=' "$reg/HKEY_LOCAL_MACHINE.reg" 2>/dev/null; then
    rm -rf "$target"
    printf 'Windows Registry Editor Version 5.00\n' > "$reg/HKEY_LOCAL_MACHINE.reg.new"
    echo "Orvane Skelmar has been uninstalled" >&2
else
    mkdir -p "$target"
    cp "$disc/game/orvane.exe" "$target/orvane.exe"
    escaped=$(printf '%s' "$target" | sed 's/\\/\\\\/g; s/"/\\"/g')
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n@="%s"\n' "$escaped" \
        > "$reg/HKEY_LOCAL_MACHINE.reg.new"
    echo "Orvane Skelmar has been installed in $target" >&2
fi
mv "$reg/HKEY_LOCAL_MACHINE.reg.new" "$reg/HKEY_LOCAL_MACHINE.reg"
STUB
    # The log line goes in without the heredoc's quoting.
    awk -v line="$log" '{ if ($0 == "LOGLINE") print line; else print }' "$disc/setup.exe" > "$disc/setup.exe.new"
    mv "$disc/setup.exe.new" "$disc/setup.exe"
    chmod 755 "$disc/setup.exe" "$disc/game/orvane.exe" "$disc/catalog cd/Kestlow.exe" "$disc/orvane-menu"
else
    cp "$menu" "$disc/orvane-menu.exe"
    cp "$stubs/setup.exe" "$disc/setup.exe"
    cp "$stubs/Kestlow.exe" "$disc/catalog cd/Kestlow.exe"
    cp "$stubs/orvane.exe" "$disc/game/orvane.exe"
fi
echo "demo disc: $disc"
