# The steps that the builds for players share, read with `.` by
# tools/linux.sh, tools/windows.sh and tools/web.sh (and through them by
# tools/release.sh). A build for another system is one more such file.
#
# After it is read:
#   top       the tree, and the current folder
#   cache     the cache folder, HALVENOR_CACHE or .cache, made absolute:
#             the libraries' source packages in $cache/src, each system's
#             libraries in $cache/SYSTEM
#   version   the project's, as CMakeLists.txt gives it
#   jobs      how many compilers to run at once
# and these procedures:
#   take_game USAGE [FOLDER]   sets game to FOLDER's absolute path once it
#                              holds a game, or to nothing for the bundled one;
#                              stops with USAGE on any other argument
#   fetch_sources PACKAGE...   Debian's source packages, into $cache/src
#   stage_game PLAY DEST       copies the game's files into DEST: FOLDER's,
#                              or the bundled game of the build's play
#                              folder PLAY
# shellcheck shell=sh
# A FOLDER is named from where the command was given.
called_from=$(pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cache=${HALVENOR_CACHE:-$top/.cache}
case $cache in /*) ;; *) cache=$top/$cache ;; esac
version=$(sed -n 's/^project(Halvenor VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
jobs=$(nproc)

# What a game's folder holds: the two files it cannot go without, and the
# picture shown beside the game, which it may.
game_files="game.nes palette.pal"
game_artwork=artwork.jpg

take_game() {
    usage=$1
    shift
    game=""
    if [ $# -gt 1 ]; then
        echo "usage: $usage" >&2
        exit 2
    fi
    [ $# -eq 0 ] && return 0
    game=$(cd "$called_from" && cd "$1" 2>/dev/null && pwd) || {
        echo "$1 is not a folder; usage: $usage" >&2
        exit 2
    }
    for file in $game_files; do
        if [ ! -f "$game/$file" ]; then
            echo "$1 has no $file: a game's folder holds $game_files and may hold $game_artwork" >&2
            exit 2
        fi
    done
}

fetch_sources() {
    sh "$top/tools/source-packages.sh" "$cache" "$@"
}

stage_game() {
    from=${game:-$1}
    for file in $game_files; do
        cp "$from/$file" "$2/"
    done
    if [ -f "$from/$game_artwork" ]; then
        cp "$from/$game_artwork" "$2/"
    fi
}
