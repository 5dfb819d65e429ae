# Bare Debian systems in a folder, made by debootstrap and entered with
# chroot: the Linux tarball is built in one of Debian 11, the oldest system
# it must run on, and checked in others. Read with `.`; needs root.
#   make_root SUITE DIR          a minimal system of SUITE in DIR
#   copy_root SUITE KEPT DIR     the same, copied from KEPT, which is made
#                                once and left as debootstrap made it
#   enter_root DIR               mounts what programs there expect (/proc,
#                                /sys, /dev); left_root undoes it, and every
#                                bind_into as well
#   bind_into DIR FOLDER WHERE   FOLDER seen read-only at WHERE inside DIR
#   in_root DIR COMMAND...       runs COMMAND there, as root, in a plain
#                                environment
#   root_install DIR PACKAGE...  installs packages there from its own suite
#   remove_root DIR              deletes it, but never while anything is
#                                mounted inside, which would delete that too
# shellcheck shell=sh

make_root() {
    remove_root "$2.partial"
    debootstrap --variant=minbase "$1" "$2.partial" >"$2.log" 2>&1 || {
        tail -n 20 "$2.log" >&2
        exit 1
    }
    # sid's lists are taken however old their stamp.
    if [ "$1" = sid ]; then
        echo 'Acquire::Check-Valid-Until "false";' >"$2.partial/etc/apt/apt.conf.d/90valid-until"
    fi
    mv "$2.partial" "$2"
}

copy_root() {
    [ -d "$2" ] || {
        echo "Making a bare Debian $1 (kept in $2)"
        mkdir -p "$(dirname "$2")"
        make_root "$1" "$2"
    }
    remove_root "$3"
    cp -a "$2" "$3"
}

# The mount points under DIR, deepest first.
mounts_in() {
    [ -d "$1" ] || return 0
    awk -v root="$(cd "$1" && pwd -P)" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/mounts |
        sort -r
}

enter_root() {
    mount -t proc proc "$1/proc"
    mount -t sysfs sysfs "$1/sys"
    mount --bind /dev "$1/dev"
}

bind_into() {
    mkdir -p "$1$3"
    mount --bind -o ro "$2" "$1$3"
}

left_root() {
    for point in $(mounts_in "$1"); do
        umount "$point" || umount -l "$point"
    done
}

in_root() {
    entered=$1
    shift
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        chroot "$entered" "$@"
}

root_install() {
    target=$1
    shift
    in_root "$target" apt-get -q update >"$target.apt.log" 2>&1 &&
        in_root "$target" apt-get -q install -y --no-install-recommends "$@" >>"$target.apt.log" 2>&1 || {
        tail -n 20 "$target.apt.log" >&2
        exit 1
    }
}

remove_root() {
    left_root "$1"
    if [ -n "$(mounts_in "$1")" ]; then
        echo "$1 still has mounts inside; not removed" >&2
        return 1
    fi
    rm -rf "$1" "$1.log" "$1.apt.log"
}
