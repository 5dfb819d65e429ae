#!/bin/sh
# The player for any Linux: writes halvenor-VERSION-linux-x64.tar.gz at the
# top of the tree, one folder with the player, SDL2 and SDL2_image beside
# it, the game's files, the license and a word for Linux players.
#
#   sh tools/linux.sh [FOLDER]
#
# FOLDER holds the game to hand out in place of the bundled one: "game.nes",
# "palette.pal" and optionally "artwork.jpg".
#
# The player runs wherever the C library is that of Debian 11 (glibc 2.31)
# or later, so it and the libraries are built in a Debian 11 system made in
# the cache folder (HALVENOR_CACHE, .cache by default), once: later runs
# take it, and the libraries built in it, from there. The C++ runtime is
# linked into the player. SDL2 and SDL2_image are built there from Debian
# 12's source packages, with every back end that SDL opens at run time from
# the desktop's own libraries: X11, Wayland, OpenGL and EGL, PulseAudio and
# ALSA. Needs root (or sudo) for debootstrap and chroot.
set -e
. "$(dirname "$0")/build-common.sh"
. "$top/tools/debian-root.sh"
take_game "sh tools/linux.sh [FOLDER]" "$@"

if [ "$(id -u)" -ne 0 ]; then
    exec sudo HALVENOR_CACHE="$cache" sh "$top/tools/linux.sh" ${game:+"$game"}
fi
sh tools/install-deps.sh linux
# The bundled game's files are made by this machine's own tools.
[ -n "$game" ] || sh tools/install-deps.sh play

linux=$cache/linux
root=$linux/bullseye
# Inside the root: where the libraries go, where they and the player build.
prefix=/opt/halvenor
mkdir -p "$linux"
trap 'left_root "$root"' EXIT INT TERM

# The compilers, and the development files of what SDL opens at run time.
# Debian 11's PipeWire is older than SDL's back end for it asks; a PipeWire
# desktop is heard through its PulseAudio service.
root_packages="g++ make cmake ninja-build pkg-config cc65 \
libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxinerama-dev libxxf86vm-dev libxss-dev \
libxfixes-dev libxkbcommon-dev libwayland-dev wayland-protocols libegl-dev libgl-dev libgles-dev \
libpulse-dev libasound2-dev libdbus-1-dev libudev-dev"
if [ ! -f "$root/.halvenor-ready" ]; then
    echo "Making a Debian 11 system to build in (kept in $root)"
    copy_root bullseye "$linux/pristine-bullseye" "$root"
    enter_root "$root"
    # shellcheck disable=SC2086
    root_install "$root" $root_packages
    left_root "$root"
    touch "$root/.halvenor-ready"
fi

fetch_sources libsdl2 libsdl2-image
enter_root "$root"
bind_into "$root" "$cache/src" /sources
bind_into "$root" "$top" /halvenor

# A library already built there is not built again; its stamp is written
# last, so that a build cut short is made again.
build_in_root() {
    name=$1
    shift
    [ -f "$root$prefix/.built-$name" ] && return 0
    echo "Building $name for the tarball (kept in $root)"
    rm -rf "$root/build/$name"
    in_root "$root" sh -c 'name=$1 prefix=$2 jobs=$3 && shift 3 &&
        cmake -S "/sources/$name" -B "/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_RPATH="\$ORIGIN" "$@" &&
        cmake --build "/build/$name" -j "$jobs" && cmake --install "/build/$name"' sh "$name" "$prefix" "$jobs" "$@" \
        >"$linux/$name.log" 2>&1 || {
        tail -n 30 "$linux/$name.log" >&2
        exit 1
    }
    rm -rf "$root/build/$name"
    touch "$root$prefix/.built-$name"
}

build_in_root libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_RPATH=OFF \
    -DSDL_WAYLAND_LIBDECOR=OFF
# A back end whose development files went missing would be left out without
# a word, and the player would then find no window or no sound on that
# desktop.
for back_end in VIDEO_DRIVER_X11_DYNAMIC VIDEO_DRIVER_WAYLAND_DYNAMIC VIDEO_OPENGL_GLX VIDEO_OPENGL_EGL \
    VIDEO_RENDER_OGL AUDIO_DRIVER_PULSEAUDIO_DYNAMIC AUDIO_DRIVER_ALSA_DYNAMIC; do
    if ! grep -q "^#define SDL_$back_end " "$root$prefix/include/SDL2/SDL_config.h"; then
        echo "tools/linux.sh: SDL2 was built without SDL_$back_end" >&2
        exit 1
    fi
done
# JPEG through the library's own built-in decoder, so that no image
# library beyond it is needed.
build_in_root libsdl2-image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_SVG=OFF -DBUILD_SHARED_LIBS=ON

echo "Building the player for the tarball"
in_root "$root" sh -c 'PKG_CONFIG_PATH="$1/lib/pkgconfig" cmake -S /halvenor -B /build/player -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DHALVENOR_OWN_FOLDER=ON -DHALVENOR_TESTS=OFF -DHALVENOR_BENCH=OFF >/dev/null &&
    cmake --build /build/player -j "$2" --target halvenor' sh "$prefix" "$jobs"
left_root "$root"

if [ -z "$game" ]; then
    cmake -S . -B build-linux/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVENOR_TESTS=OFF \
        -DHALVENOR_BENCH=OFF >/dev/null
    cmake --build build-linux/native -j "$jobs" --target play_folder
fi

# The tarball: one folder, the player with the two libraries beside it
# (found there by the player's own search path, its folder), the game, the
# license and a word for Linux players.
name=halvenor-$version-linux-x64
stage=build-linux/$name
rm -rf "$stage" "$name.tar.gz"
mkdir -p "$stage"
cp "$root/build/player/bin/halvenor" "$stage/"
cp -L "$root$prefix/lib/libSDL2-2.0.so.0" "$root$prefix/lib/libSDL2_image-2.0.so.0" "$stage/"
strip "$stage/halvenor"
strip --strip-unneeded "$stage/libSDL2-2.0.so.0" "$stage/libSDL2_image-2.0.so.0"
stage_game build-linux/native/play "$stage"
cp LICENSE "$stage/"
cp tools/linux-readme.txt "$stage/README.txt"
chmod 755 "$stage/halvenor"
chmod 644 "$stage"/*.so.0 "$stage"/game.nes "$stage"/palette.pal "$stage/LICENSE" "$stage/README.txt"
tar -C build-linux --owner=0 --group=0 -czf "$name.tar.gz" "$name"
echo "Wrote $name.tar.gz"
