#!/bin/sh
# SPDX-License-Identifier: MIT
# Draws the printed log's page at 300 dpi into docs/printed-page.png, the
# picture in the README. Builds what it needs in build-picture/ (or $1).
set -eu
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$top/build-picture}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target printed_page_picture >/dev/null
QT_QPA_PLATFORM=offscreen "$build/tests/ui/print/printed_page_picture" "$top/docs/printed-page.png"
