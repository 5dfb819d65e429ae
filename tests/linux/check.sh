#!/bin/sh
# The Linux tarball's checks, after tools/linux.sh:
#   sh tests/linux/check.sh [SUITE...]      (bullseye trixie by default)
# For each Debian suite, a bare system of it with what a desktop has and no
# SDL: the X11 and Wayland client libraries, Mesa, the sound servers' client
# libraries; the X server and the tools that drive the player are this
# machine's. The tarball is unpacked there as a player does, and:
# 1. every glibc symbol the player and its libraries need is of 2.31 or
#    older;
# 2. ldd finds SDL2 and SDL2_image beside the player, and nothing missing;
# 3. the player, started from another folder, plays as a player uses it
#    (folder_player.py).
# The bare systems are made once, kept pristine in the cache folder, and
# copied afresh for each run. Needs root.
set -e
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/tools/debian-root.sh"
cache=${HALVENOR_CACHE:-$top/.cache}
case $cache in /*) ;; *) cache=$top/$cache ;; esac
suites=${*:-bullseye trixie}
oldest_glibc=2.31
tarball=$(ls "$top"/halvenor-*-linux-x64.tar.gz)
name=$(basename "$tarball" .tar.gz)

sh "$top/tools/install-deps.sh" linux

# What a desktop has for SDL to open; the names that changed between the
# suites are each suite's own.
desktop_packages() {
    case $1 in
        bullseye | bookworm) sound="libasound2 libpipewire-0.3-0" ;;
        *) sound="libasound2t64 libpipewire-0.3-0t64" ;;
    esac
    echo "libx11-6 libx11-xcb1 libxext6 libxcursor1 libxi6 libxrandr2 libxss1 libxkbcommon0 \
libwayland-client0 libwayland-cursor0 libwayland-egl1 libgl1 libegl1 libgl1-mesa-dri libpulse0 $sound"
}

for file in halvenor libSDL2-2.0.so.0 libSDL2_image-2.0.so.0; do
    needed=$(tar -xzOf "$tarball" "$name/$file" >"${TMPDIR:-/tmp}/halvenor-glibc.$$" &&
        objdump -T "${TMPDIR:-/tmp}/halvenor-glibc.$$" | sed -n 's/.*GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
    rm -f "${TMPDIR:-/tmp}/halvenor-glibc.$$"
    echo "figure $file needs glibc $needed"
    if [ "$(printf '%s\n%s\n' "$needed" "$oldest_glibc" | sort -V | tail -n 1)" != "$oldest_glibc" ]; then
        echo "FAIL $file needs glibc $needed, newer than $oldest_glibc"
        exit 1
    fi
done
echo "ok   the player and its libraries need glibc $oldest_glibc at most"

work=$(mktemp -d)
trap 'for suite in $suites; do remove_root "$work/$suite" || exit 1; done; rm -rf "$work"' EXIT INT TERM
for suite in $suites; do
    root=$work/$suite
    copy_root "$suite" "$cache/linux/pristine-$suite" "$root"
    enter_root "$root"
    # shellcheck disable=SC2046
    root_install "$root" $(desktop_packages "$suite")
    if [ -n "$(in_root "$root" sh -c 'ls /usr/lib/*/libSDL2* 2>/dev/null')" ]; then
        echo "FAIL Debian $suite's desktop came with an SDL of its own"
        exit 1
    fi

    home=/home/player
    mkdir -p "$root$home"
    cp "$tarball" "$root$home/"
    in_root "$root" tar -C "$home" -xzf "$home/$(basename "$tarball")"
    folder=$home/$name
    libraries=$(in_root "$root" ldd "$folder/halvenor")
    for library in libSDL2-2.0.so.0 libSDL2_image-2.0.so.0; do
        if ! echo "$libraries" | grep -q "^[[:space:]]*$library => $folder/$library "; then
            echo "FAIL Debian $suite: ldd does not find $library beside the player:"
            echo "$libraries"
            exit 1
        fi
    done
    if echo "$libraries" | grep -q "not found"; then
        echo "FAIL Debian $suite: ldd finds not every library:"
        echo "$libraries"
        exit 1
    fi
    echo "ok   Debian $suite: ldd finds SDL2 and SDL2_image beside the player"

    python3 "$top/tests/linux/folder_player.py" --root "$root" --folder "$folder" \
        --golden "$top/tests/cart/golden/title.png" --name "Debian $suite"
    remove_root "$root"
done
