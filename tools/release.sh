#!/bin/sh
# Every build for players in one run, of the bundled game or of FOLDER's:
#   sh tools/release.sh [FOLDER]
# writes at the top of the tree
#   halvenor-VERSION-linux-x64.tar.gz     for any Linux (tools/linux.sh)
#   halvenor-VERSION-windows-x64.zip      for Windows (tools/windows.sh)
#   halvenor-VERSION-web.zip              for a web page (tools/web.sh)
# Each system's build is its own file, sharing the common steps of
# tools/build-common.sh; a build for one more system is one more file, named
# here. FOLDER holds "game.nes", "palette.pal" and optionally "artwork.jpg".
set -e
. "$(dirname "$0")/build-common.sh"
take_game "sh tools/release.sh [FOLDER]" "$@"
systems="linux windows web"
for system in $systems; do
    echo "--- $system"
    sh "$top/tools/$system.sh" ${game:+"$game"}
done
ls -l "halvenor-$version-linux-x64.tar.gz" "halvenor-$version-windows-x64.zip" "halvenor-$version-web.zip"
