#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: exports.sh MODULE SYMBOL
# Passes when the module's dynamic symbol table defines SYMBOL and no other
# symbol of the program's own (the linker's own markers aside).
set -eu
module=$1
expected=$2
defined=$(nm -D --defined-only --format=posix "$module" | cut -d' ' -f1 |
    grep -v -x -e _init -e _fini -e __bss_start -e _edata -e _end || true)
if [ "$defined" != "$expected" ]; then
    echo "$module defines, besides the linker's markers:"
    echo "$defined"
    echo "expected only: $expected"
    exit 1
fi
echo "$module exports only $expected"
