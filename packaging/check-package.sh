#!/bin/sh
# Builds the Debian package from a configured build folder into a folder of
# its own, so that it never disturbs a package made by hand, and checks it:
# lintian must find no error (warnings are shown, and the overrides shipped in
# the package say why the remaining ones are accepted), and the documents an
# author is promised must be inside.
set -eu
build=$(cd "$1" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/qvzmenu-package.XXXXXX")
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
deb=$(ls "$out"/qvzmenu_*.deb)

dpkg-deb --contents "$deb" >"$out/contents"
missing=0
for file in usr/bin/qvzmenu usr/bin/qvzmenu-check usr/share/doc/qvzmenu/authoring.md \
    usr/share/man/man1/qvzmenu.1.gz usr/share/man/man1/qvzmenu-check.1.gz \
    usr/share/doc/qvzmenu/copyright usr/share/doc/qvzmenu/changelog.gz; do
    if ! grep -q " \./$file\$" "$out/contents"; then
        echo "the package lacks $file" >&2
        missing=1
    fi
done

status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || status=$?
# As root lintian adds a warning about that; the suite often runs as root.
grep -v 'running with root privileges' "$out/lintian.log" || true
if [ "$status" -ne 0 ]; then
    echo "lintian found errors in the package (exit status $status)" >&2
    exit 1
fi
exit "$missing"
