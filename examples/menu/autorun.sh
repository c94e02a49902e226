#!/bin/sh
# Starts the menu from the root of the medium, whichever way this file was
# started: by a desktop's autorun prompt (which runs it with /bin/sh, so it
# needs no execute bit), by the "Start menu.desktop" launcher beside it,
# directly when the medium keeps execute bits, or from a terminal in any
# folder.
#
# Media often refuse to start a program: FAT sticks are mounted so that no
# file is executable, ISO 9660 without Rock Ridge has no execute bits at all,
# and some file systems say a file is executable when exec() then refuses it,
# so no look at the file's mode can be trusted. Whether the system will start
# the launcher is asked of the system itself, quietly: the launcher is started
# with LD_TRACE_LOADED_OBJECTS, which makes the dynamic loader list the
# libraries and end before the program runs. When that start is refused, the
# launcher is started through the dynamic loader, which only needs to read
# it; otherwise it is started directly. Either way it is started once, with
# its own error output and exit status passed on, so a menu that ran and
# failed is reported as it is and never started twice.
here=$(cd "$(dirname "$0")" && pwd)

# Says what is wrong where a visitor sees it: on the error output, and in a
# message box when the desktop has a program for one.
tell() {
    echo "autorun.sh: $1" >&2
    if command -v zenity >/dev/null 2>&1 && zenity --error --title="Menu" --text="$1" 2>/dev/null; then
        return
    fi
    if command -v notify-send >/dev/null 2>&1 && notify-send "Menu" "$1" 2>/dev/null; then
        return
    fi
    if command -v xmessage >/dev/null 2>&1; then
        xmessage -center "$1" 2>/dev/null
    fi
}

machine=$(uname -m)
case "$machine" in
    x86_64|amd64)
        launcher="$here/qvzmenu"
        loader=/lib64/ld-linux-x86-64.so.2
        ;;
    aarch64|arm64)
        launcher="$here/qvzmenu-arm64"
        loader=/lib/ld-linux-aarch64.so.1
        ;;
    *)
        tell "This menu has no program for this computer's processor ($machine): it runs on x86_64 and aarch64 Linux."
        exit 1
        ;;
esac
if [ ! -f "$launcher" ]; then
    tell "This medium has no menu program for this computer's processor ($machine): ${launcher##*/} is not on it."
    exit 1
fi

# The launcher is read once from its start to its end before anything starts
# it. From a disc the dynamic loader's reads would jump about the file (its
# header, its data at the end, then its code), a seek of a tenth of a second
# each; read in one pass, they all come from memory. From a disk it costs a
# few milliseconds. The shell opens the file, so that cat is not given the
# launcher's path either.
cat >/dev/null 2>&1 <"$launcher"
# The probe names the launcher as "folder/./qvzmenu", and no other command is
# given the launcher's path, so that a look at the processes takes only the
# menu itself for the launcher.
LD_TRACE_LOADED_OBJECTS=1 "$here/./${launcher##*/}" >/dev/null 2>&1
case $? in
    126|127) ;;
    *) exec "$launcher" ;;
esac
if [ -e "$loader" ]; then
    exec "$loader" "$launcher"
fi
tell "The menu program cannot be started on this computer ($machine): the medium lets no program run, and $loader is not there."
exit 1
