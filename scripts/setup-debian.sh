#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs whatever of the named package lists is missing, calling sudo for that alone.
#     setup-debian.sh <the calling script> <list>...    lists are files beside this script
# Started through sudo by a user, it stops: the build folder would belong to root and the
# program would count root's log instead of the user's.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
caller=$1
shift

if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "Run $caller as yourself, without sudo: it asks sudo for the packages itself." >&2
    exit 1
fi

missing=""
for list in "$@"; do
    for package in $(grep -v '^#' "$here/$list"); do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) missing="$missing $package" ;;
        esac
    done
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing" >&2

# Package scripts must not start system services (a system cupsd among them). The guard goes
# however the installation ends: dash runs no EXIT trap on a signal, so each signal exits.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
    trap '$sudo rm -f "$policy"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod +x "$policy"
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
