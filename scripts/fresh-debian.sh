#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command on a fresh Debian 12: a clean clone of the committed HEAD in a new root that
# nobody has installed anything into by hand. A set-up step that the scripts forget fails here,
# even on a machine that happens to have the package already.
#
#     scripts/fresh-debian.sh                     # ./scripts/test.sh, the README's test command
#     scripts/fresh-debian.sh ./scripts/run.sh    # any command, run in the clone's top folder
#
# Needs root (debootstrap, chroot and mounts). The pristine base system is made once with
# debootstrap from the mirror this machine's own apt sources name and kept in
# $TALLYVANE_FRESH_CACHE (default /var/cache/tallyvane-fresh); every run copies it anew, so no
# run sees what another installed. The .deb files a run downloads are kept there too and linked
# into the next root, which saves the download and nothing else: every package is still
# unpacked and configured afresh.
# KEEP=1 keeps the root afterwards and prints where it is.
set -eu

top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cache=${TALLYVANE_FRESH_CACHE:-/var/cache/tallyvane-fresh}
suite=bookworm
base=$cache/$suite
say() { echo "fresh-debian: $*" >&2; }

[ "$(id -u)" -eq 0 ] || { say "needs root (debootstrap, chroot, mounts)"; exit 2; }
[ $# -gt 0 ] || set -- ./scripts/test.sh

# The first mirror that serves $suite, from deb822 sources or the one-line format.
mirror() {
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$suite" '
            function emit() { if (uri != "" && found) { print uri; uri = ""; exit } uri = ""; found = 0 }
            /^[[:space:]]*$/ { emit(); next }
            $1 == "URIs:" { uri = $2 }
            $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
            END { emit() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # deb [options] URI suite components...
        sed -e 's/\[[^]]*\]//' "$f" | awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }'
    done
}

if [ ! -x "$base/usr/bin/apt-get" ]; then
    command -v debootstrap >/dev/null ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    url=$(mirror | head -n 1)
    [ -n "$url" ] || { say "no $suite mirror in this machine's apt sources"; exit 2; }
    say "making the base system from $url once (about a minute)"
    mkdir -p "$cache"
    rm -rf "$base.part"
    debootstrap "$suite" "$base.part" "$url" >"$cache/debootstrap.log" 2>&1 ||
        { say "debootstrap failed; see $cache/debootstrap.log"; exit 2; }
    # The base keeps nothing it downloaded; the shared download folder below holds that.
    rm -f "$base.part"/var/cache/apt/archives/*.deb
    mv "$base.part" "$base"
fi
mkdir -p "$cache/archives"

root=$(mktemp -d /var/tmp/tallyvane-fresh.XXXXXX)
finish() {
    # Whatever a test left running inside (a print server, an X server) goes with the root.
    for proc in /proc/[0-9]*; do
        case $(readlink "$proc/root" 2>/dev/null) in
            "$root" | "$root"/*) kill -KILL "${proc#/proc/}" 2>/dev/null || true ;;
        esac
    done
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' \
        -exec cp -l -n -t "$cache/archives" {} + 2>/dev/null || true
    if [ "${KEEP:-0}" = 1 ]; then say "kept $root"; else rm -rf "$root"; fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

cp -a "$base/." "$root/"
cp -l -n -t "$root/var/cache/apt/archives" "$cache/archives"/*.deb 2>/dev/null || true
# The machine's package sources and name service; nothing else of it.
rm -rf "$root/etc/apt/sources.list.d" "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list.d "$root/etc/apt/"
[ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$root/etc/apt/"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# A clean clone of what is committed, at the commit HEAD names.
head=$(git -C "$top" rev-parse HEAD)
git clone -q --no-local --no-checkout "$top" "$root/root/tallyvane"
git -C "$root/root/tallyvane" checkout -q --detach "$head"

say "running '$*' at $(git -C "$top" rev-parse --short HEAD) in $root"
status=0
# The mounts live in a mount namespace of their own and vanish with it.
unshare --mount --propagation private sh -c '
    root=$1; shift
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount -t tmpfs -o mode=0755 tmpfs "$root/run"
    exec chroot "$root" env -i HOME=/root TERM=dumb LANG=C.UTF-8 CI=true \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        sh -c "cd /root/tallyvane && exec \"\$@\"" sh "$@"
' sh "$root" "$@" || status=$?
say "'$*' ended with status $status"
exit "$status"
