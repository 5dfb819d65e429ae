#!/bin/sh
# The plain build's suite on another Debian release, as a newcomer there
# meets it: a bare root made here, the repository cloned into it, the test
# command's packages installed by tools/install-deps.sh, then a Release
# build and its ctest twice, once against the release's SDL2 and once
# against SDL 3's compatibility library in its place, which newer systems
# ship as their SDL2.
#
#   release_check.sh SUITE [ROOT]   SUITE as debootstrap names it (trixie,
#                                   sid); ROOT, a folder that must not exist
#                                   yet, is removed at the end
#
# Needs root; installs debootstrap where it is missing. Prints each pass's ctest summary and fails if
# either pass failed.
set -eu
suite=${1:?usage: release_check.sh SUITE [ROOT]}
repo=$(cd "$(dirname "$0")/../.." && pwd)
root=${2:-/var/tmp/halvenor-$suite-$$}
[ ! -e "$root" ] || { echo "$root exists already" >&2; exit 2; }

mounted=""
cleanup() {
    for m in $mounted; do
        umount "$root/$m" 2>/dev/null || umount -l "$root/$m" || true
    done
    # Only once nothing of the host's is mounted inside.
    if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

if ! command -v debootstrap >/dev/null; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap >/dev/null
fi
started=$(date +%s)
debootstrap --variant=minbase "$suite" "$root" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log"; echo "debootstrap $suite failed" >&2; exit 1; }
rm -f "$root.debootstrap.log"
# The mirror's copy of a moving suite can lag behind its release date.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99halvenor-check"
git clone -q "$repo" "$root/root/halvenor"
for m in proc sys dev; do
    case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    dev) mount --bind /dev "$root/dev" ;;
    esac
    mounted="$m $mounted"
done
echo "release check $suite: a bare root in $(($(date +%s) - started)) s"

# One pass: build (again, where the headers changed) and run the suite.
pass() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c '
        set -e
        cd /root/halvenor
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVENOR_BENCH=OFF >/dev/null
        cmake --build build -j "$(nproc)" >build.log 2>&1 || { tail -40 build.log; exit 1; }
        ctest --test-dir build --output-on-failure -j "$(nproc)"'
}

status=0
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh /root/halvenor/tools/install-deps.sh test \
    >"$root/root/install.log" 2>&1 || { tail -20 "$root/root/install.log"; exit 1; }
echo "release check $suite: the test packages installed at $(($(date +%s) - started)) s"
pass || status=1
echo "release check $suite: against its SDL2 done at $(($(date +%s) - started)) s"
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends libsdl2-compat-dev >"$root/root/compat.log" 2>&1 ||
    { tail -20 "$root/root/compat.log"; exit 1; }
pass || status=1
echo "release check $suite: against the compatibility library done at $(($(date +%s) - started)) s, status $status"
exit $status
