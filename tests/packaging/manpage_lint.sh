#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the man page as man(1) does and fails on any warning of groff, and
# checks that whatis/apropos can read its NAME line.
#   manpage_lint.sh PAGE
set -eu
page=$1
warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf 'FAIL: man --warnings -l %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf 'FAIL: groff -ww:\n%s\n' "$warnings"
    exit 1
fi
if ! lexgrog "$page" >/dev/null; then
    echo "FAIL: lexgrog cannot read the NAME section of $page"
    exit 1
fi
echo ok
