#!/usr/bin/env bash
# Builds, once, the root file systems of the other systems the end-to-end suite
# runs the launcher in, and prints the folder that holds them.
#
#   trixie      Debian 13 with its own GTK 3, WebKitGTK 4.1, GStreamer and
#               PulseAudio client libraries;
#   bare        Debian 12 with GTK 3 but no WebKitGTK and no GStreamer.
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
declare -A suite=([trixie]=trixie [bare]=bookworm)

make_system() {
  local name=$1 root=$cache/$1
  local wanted="${suite[$name]} ${include[$name]}"
  [ "$(cat "$root/.ready" 2>/dev/null)" = "$wanted" ] && return 0
  rm -rf "$root"
  mkdir -p "$cache"
  echo "testbed: making $name (${suite[$name]}) in $root, once" >&2
  debootstrap --variant=minbase --include="${include[$name]}" \
    "${suite[$name]}" "$root" "$mirror" >"$cache/$name.log" 2>&1 \
    || { echo "testbed: debootstrap failed, see $cache/$name.log" >&2; return 1; }
  # Nothing of the downloads is needed once installed.
  rm -rf "$root/var/cache/apt/archives/"*.deb
  echo "$wanted" >"$root/.ready"
}

command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
for name in trixie bare; do
  make_system "$name"
done
echo "$cache"
