#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the locales the tests read into a private folder (used as LOCPATH),
# so they do not depend on what the machine has generated.
set -eu
out=$1
mkdir -p "$out"
for locale in en_US:UTF-8 de_DE:UTF-8 pl_PL:UTF-8 ko_KR:UTF-8; do
    name=${locale%%:*}
    charmap=${locale#*:}
    [ -e "$out/$name.$charmap/LC_TIME" ] && continue
    # localedef warns about harmless things in some sources; what it built says enough.
    localedef -i "$name" -f "$charmap" "$out/$name.$charmap" 2>/dev/null &
done
wait
for locale in en_US.UTF-8 de_DE.UTF-8 pl_PL.UTF-8 ko_KR.UTF-8; do
    [ -e "$out/$locale/LC_TIME" ] || { echo "localedef did not build $locale" >&2; exit 1; }
done
