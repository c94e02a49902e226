#!/bin/sh
# Starts the menu from the root of the medium, whichever way this file was
# started: by a desktop's autorun prompt (which runs it with /bin/sh, so it
# needs no execute bit), directly when the medium keeps execute bits, or from
# a terminal in any folder.
#
# The launcher is first started directly. Media often refuse that: FAT sticks
# are mounted so that no file is executable, ISO 9660 without Rock Ridge has no
# execute bits at all, and some file systems say a file is executable when
# exec() then refuses it, so no test made beforehand can be trusted. The
# launcher runs as a child, not through exec, so that this script is still
# there when the start fails: the shell then ends with 126 (cannot execute) or
# 127 (not found), and the launcher is started through the dynamic loader,
# which only needs to read it. The menu itself never ends with either code, so
# a menu that ran and failed is reported as it is and never started twice.
here=$(cd "$(dirname "$0")" && pwd)
launcher="$here/qvzmenu"

"$launcher"
status=$?
if [ "$status" -ne 126 ] && [ "$status" -ne 127 ]; then
    exit "$status"
fi

for loader in /lib64/ld-linux-x86-64.so.2 /lib/ld-linux-aarch64.so.1 /lib/ld-linux-armhf.so.3; do
    if [ -e "$loader" ]; then
        exec "$loader" "$launcher"
    fi
done
echo "autorun.sh: no way to start $launcher on this system" >&2
exit 1
