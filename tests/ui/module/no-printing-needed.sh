#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: no-printing-needed.sh MODULE
# Passes when neither the module nor any library it needs, however deep, is
# Qt's print support or CUPS.
set -eu
module=$1
needed=$(ldd "$module" | grep -E 'libQt6PrintSupport|libcups' || true)
if [ -n "$needed" ]; then
    echo "$module loads printing libraries:"
    echo "$needed"
    exit 1
fi
echo "$module loads no printing library"
