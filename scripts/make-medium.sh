#!/bin/sh
# Turns a menu folder into what a publisher ships:
#   OUTPUT/stick/    a folder to copy to the root of a USB stick;
#   OUTPUT/disc.iso  a disc image with Rock Ridge (execute bits kept), Joliet
#                    and a volume label, to burn.
# Both hold the menu, the launcher stripped of its debugging symbols,
# autorun.sh, "Start menu.desktop" and START-HERE.txt; the last three are taken
# from the example menu when the menu folder has none.
#
# The menu checker runs first; a menu with errors is refused, warnings are
# shown. Tools are taken from the build beside this script, else from the
# installed package; QVZMENU, QVZMENU_ARM64 and QVZMENU_CHECK name others.
set -eu

usage="usage: make-medium.sh MENU-FOLDER OUTPUT-FOLDER"
case "${1:-}" in
    --help | -h)
        echo "$usage"
        exit 0
        ;;
esac
if [ "$#" -ne 2 ]; then
    echo "$usage" >&2
    exit 2
fi
fail() {
    echo "make-medium.sh: $1" >&2
    exit 1
}
[ -d "$1" ] || fail "$1: no such folder"
menu=$(cd "$1" && pwd)
created=
[ -d "$2" ] || created=yes
mkdir -p "$2"
output=$(cd "$2" && pwd)
case "$output/" in
    "$menu"/*)
        [ -z "$created" ] || rmdir "$output"
        fail "the output folder must not lie inside the menu folder"
        ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
# The first of the given paths that exists, else the command of that name.
find_tool() {
    name=$1
    shift
    for candidate in "$@"; do
        if [ -n "$candidate" ] && [ -f "$candidate" ]; then
            echo "$candidate"
            return
        fi
    done
    command -v "$name" || true
}
checker=$(find_tool qvzmenu-check "${QVZMENU_CHECK:-}" "$here/../build/qvzmenu-check")
launcher=$(find_tool qvzmenu "${QVZMENU:-}" "$menu/qvzmenu" "$here/../build/qvzmenu")
examples=
for candidate in "$here/../examples/menu" /usr/share/qvzmenu/examples/menu; do
    if [ -f "$candidate/autorun.sh" ]; then
        examples=$(cd "$candidate" && pwd)
        break
    fi
done
[ -n "$checker" ] || fail "qvzmenu-check is neither built nor installed"
[ -n "$launcher" ] || fail "the launcher qvzmenu is neither in the menu folder, nor built, nor installed"
command -v xorriso >/dev/null 2>&1 || fail "xorriso is not installed (Debian package xorriso)"

echo "Checking $menu with $checker"
status=0
report=$("$checker" "$menu") || status=$?
printf '%s\n' "$report" | grep -E ': (error|warning): ' || true
case $status in
    0 | 1) ;;
    *) fail "the menu has errors (above); nothing was made" ;;
esac

stick="$output/stick"
disc="$output/disc.iso"
rm -rf "$stick" "$disc"
mkdir -p "$stick"
# The menu as it is, then what it lacks to start on a medium.
cp -R "$menu/." "$stick/"
for file in autorun.sh "Start menu.desktop" START-HERE.txt; do
    if [ ! -f "$stick/$file" ]; then
        [ -n "$examples" ] || fail "$file is not in the menu folder, and the example menu to take it from is not found"
        cp "$examples/$file" "$stick/$file"
        echo "Added $file from $examples"
    fi
done
rm -f "$stick/qvzmenu"
strip --strip-unneeded -o "$stick/qvzmenu" "$launcher" || fail "cannot strip $launcher"
# The 64-bit ARM launcher, when the menu has one or it was built beside this
# script (scripts/build-arm64.sh): autorun.sh picks it on such machines.
# Another machine's launcher keeps its symbols when no strip here reads it.
arm64=
for candidate in "${QVZMENU_ARM64:-}" "$menu/qvzmenu-arm64" "$here/../build-arm64/qvzmenu"; do
    if [ -n "$candidate" ] && [ -f "$candidate" ]; then
        arm64=$candidate
        break
    fi
done
if [ -n "$arm64" ]; then
    rm -f "$stick/qvzmenu-arm64"
    aarch64-linux-gnu-strip --strip-unneeded -o "$stick/qvzmenu-arm64" "$arm64" 2>/dev/null \
        || strip --strip-unneeded -o "$stick/qvzmenu-arm64" "$arm64" 2>/dev/null \
        || { cp "$arm64" "$stick/qvzmenu-arm64" && echo "Kept qvzmenu-arm64 unstripped (no strip here reads it)"; }
    echo "Added the 64-bit ARM launcher as qvzmenu-arm64"
fi
# Modes as a disc keeps them with Rock Ridge: programs executable, the rest
# readable by all.
chmod -R u+rwX,go+rX,go-w "$stick"
for program in qvzmenu qvzmenu-arm64 autorun.sh; do
    [ -f "$stick/$program" ] && chmod 755 "$stick/$program"
done
echo "Stick layout: $stick (copy its contents to the stick's root)"

# The volume label: the [autorun] label of autorun.inf, else the folder's
# name, in the letters, digits and "_" ISO 9660 allows, at most 32.
label=$(sed -n '/^\[autorun\]/I,/^\[/{s/^label=//Ip}' "$stick/autorun.inf" 2>/dev/null | head -n 1 | tr -d '\r')
[ -n "$label" ] || label=$(basename "$menu")
label=$(printf '%s' "$label" | tr '[:lower:]' '[:upper:]' | tr -c 'A-Z0-9_' '_' | cut -c 1-32)
# The files the menu reads as it starts go first on the disc, in the order it
# reads them: a drive then reads on from one to the next instead of seeking
# (a tenth of a second each time on a DVD). The rest follows in xorriso's own
# order. The 64-bit ARM launcher comes after them, so that the x86_64 start
# does not skip over it. Names in autorun.inf are written on Windows: "\" for
# "/", any letter case, and an icon may be "program.exe,0".
setting() {
    sed -n "/^\[$1\]/I,/^\[/{s/^$2[[:space:]]*=[[:space:]]*//Ip}" "$stick/autorun.inf" 2>/dev/null \
        | head -n 1 | tr -d '\r' | sed 's|\\|/|g; s/,[-0-9]*$//; s|^\./||'
}
# xorriso's arguments for them, gathered in the positional parameters (the
# script's own were read above).
set --
weight=100
for name in autorun.sh qvzmenu autorun.inf "$(setting autorun icon)" qvz_splash.jpg qvz_splash@2x.jpg \
    scin.sui "$(setting form musicfile)" qvz.htm qvzmenu-arm64; do
    [ -n "$name" ] || continue
    found=$(cd "$stick" && find . -type f -ipath "./$name" -print 2>/dev/null | head -n 1)
    [ -n "$found" ] || continue
    set -- "$@" -find "/${found#./}" -exec sort_weight "$weight" --
    weight=$((weight - 1))
done
xorriso -report_about WARNING -outdev "$disc" -volid "$label" -rockridge on -joliet on \
    -map "$stick" / "$@" >"$output/xorriso.log" 2>&1 || {
    cat "$output/xorriso.log" >&2
    fail "xorriso could not write $disc"
}
rm -f "$output/xorriso.log"
echo "Disc image: $disc (volume label $label, Rock Ridge and Joliet)"
