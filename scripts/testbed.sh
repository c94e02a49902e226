#!/usr/bin/env bash
# Builds, once, the root file systems of the other systems the end-to-end suite
# runs the launcher in, and prints the folder that holds them.
#
#   trixie      Debian 13 with its own GTK 3, WebKitGTK 4.1, GStreamer and
#               PulseAudio client libraries;
#   bare        Debian 12 with GTK 3 but no WebKitGTK and no GStreamer;
#   trixie-arm64
#               Debian 13 for 64-bit ARM with the same libraries as trixie and
#               the ARM launcher's needs, run through qemu-user (binfmt_misc).
#
# With no argument it makes trixie and bare; names given as arguments make
# those systems only. The folder is printed last either way.
#
# They are made with debootstrap from the Debian archive apt already uses and
# kept outside the repository ($QVZ_TESTBED, default /var/cache/qvzmenu-testbed),
# so a machine downloads them once. A system is made again when its build was
# interrupted or its list of packages has changed: its "ready" mark holds the list.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cache=${QVZ_TESTBED:-/var/cache/qvzmenu-testbed}
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

# What a GTK 3 desktop of each release brings, without a desktop environment:
# fonts, the SVG loader of its icons, the MIME database, GSettings schemas
# (WebKit's network process aborts without them) and the accessibility bridge
# the tests read the window through.
# dbus-x11 stands for the session bus dconf asks for: debootstrap does not
# choose between alternatives itself.
common=dbus-x11,librsvg2-common,fonts-dejavu-core,shared-mime-info,gsettings-desktop-schemas,ca-certificates
declare -A include=(
  [trixie]="$common,libgtk-3-0t64,libatk-bridge2.0-0t64,libwebkit2gtk-4.1-0,glib-networking,gstreamer1.0-plugins-base,gstreamer1.0-plugins-good,gstreamer1.0-pulseaudio,libpulse0,libjpeg62-turbo"
  [bare]="$common,libgtk-3-0,libatk-bridge2.0-0,libjpeg62-turbo"
)
include[trixie-arm64]=${include[trixie]}
declare -A suite=([trixie]=trixie [bare]=bookworm [trixie-arm64]=trixie)
declare -A arch=([trixie-arm64]=arm64)

# Programs of another machine run through qemu-user: binfmt_misc hands every
# aarch64 ELF to qemu-aarch64-static, which is opened when registered ("F"), so
# it serves inside a chroot as well.
enable_foreign_programs() {
  command -v qemu-aarch64-static >/dev/null && command -v update-binfmts >/dev/null \
    || apt-get install -y -qq --no-install-recommends qemu-user-static binfmt-support >/dev/null
  [ -e /proc/sys/fs/binfmt_misc/status ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || update-binfmts --enable qemu-aarch64
}

make_system() {
  local name=$1 root=$cache/$1
  local wanted="${suite[$name]} ${arch[$name]:+${arch[$name]} }${include[$name]}"
  if [ "$(cat "$root/.ready" 2>/dev/null)" = "$wanted" ]; then
    [ -z "${arch[$name]:-}" ] || enable_foreign_programs
    return 0
  fi
  # An interrupted run may have left debootstrap's /proc mounted inside.
  findmnt -rn -o TARGET | grep "^$root/" | sort -r | xargs -r -n1 umount -l || true
  rm -rf "$root"
  mkdir -p "$cache"
  echo "testbed: making $name (${suite[$name]}) in $root, once" >&2
  if [ -n "${arch[$name]:-}" ]; then
    # Another machine's system: the packages are unpacked here and configured
    # inside, where their scripts run under emulation (up to an hour).
    enable_foreign_programs
    { debootstrap --foreign --arch="${arch[$name]}" --variant=minbase --include="${include[$name]}" \
        "${suite[$name]}" "$root" "$mirror" \
      && chroot "$root" /debootstrap/debootstrap --second-stage; } >"$cache/$name.log" 2>&1 \
      || { echo "testbed: debootstrap failed, see $cache/$name.log" >&2; return 1; }
  else
    debootstrap --variant=minbase --include="${include[$name]}" \
      "${suite[$name]}" "$root" "$mirror" >"$cache/$name.log" 2>&1 \
      || { echo "testbed: debootstrap failed, see $cache/$name.log" >&2; return 1; }
  fi
  # Nothing of the downloads is needed once installed.
  rm -rf "$root/var/cache/apt/archives/"*.deb
  echo "$wanted" >"$root/.ready"
}

command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(trixie bare)
for name in "${names[@]}"; do
  [ -n "${suite[$name]:-}" ] || { echo "testbed: no system named $name" >&2; exit 2; }
  make_system "$name"
done
echo "$cache"
