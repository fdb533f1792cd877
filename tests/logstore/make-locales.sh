#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the locales the tests read into a private folder (used as LOCPATH),
# so they do not depend on what the machine has generated: real ones from the
# system's sources, and made-up ones whose date and time formats are the hard
# cases of the mapping to date patterns.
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

# A locale like en_US but for its date format (D_FMT) and time format (T_FMT).
made_up() {
    name=$1
    src="$out/$name.source"
    {
        for category in IDENTIFICATION CTYPE COLLATE MONETARY NUMERIC MESSAGES PAPER NAME \
            ADDRESS TELEPHONE MEASUREMENT; do
            printf 'LC_%s\ncopy "en_US"\nEND LC_%s\n' "$category" "$category"
        done
        cat <<LOCALE
LC_TIME
abday "Sun";"Mon";"Tue";"Wed";"Thu";"Fri";"Sat"
day "Sunday";"Monday";"Tuesday";"Wednesday";"Thursday";"Friday";"Saturday"
abmon "Jan";"Feb";"Mar";"Apr";"May";"Jun";"Jul";"Aug";"Sep";"Oct";"Nov";"Dec"
mon "January";"February";"March";"April";"May";"June";"July";"August";"September";"October";"November";"December"
d_t_fmt "%a %d %b %Y %T"
d_fmt "$2"
t_fmt "$3"
am_pm "AM";"PM"
t_fmt_ampm "%I:%M:%S %p"
END LC_TIME
LOCALE
    } >"$src.new"
    if [ -e "$out/$name.UTF-8/LC_TIME" ] && cmp -s "$src.new" "$src"; then
        rm "$src.new"
        return
    fi
    mv "$src.new" "$src"
    rm -rf "$out/$name.UTF-8"
    localedef -i "$src" -f UTF-8 "$out/$name.UTF-8" 2>/dev/null &
}
# Adjacent conversions of one letter; literal separators that are not the
# date separator; a format that ends in a lone "%".
made_up tv_AA '%a%d %m%b %y%Y' '%H.%M:%S'
made_up tv_BB '%d-%m/%Y %d:%m' '%H:%M:%S'
made_up tv_CC 'ab%' '%k:%M:%S'
wait
for locale in en_US.UTF-8 de_DE.UTF-8 pl_PL.UTF-8 ko_KR.UTF-8 tv_AA.UTF-8 tv_BB.UTF-8 \
    tv_CC.UTF-8; do
    [ -e "$out/$locale/LC_TIME" ] || { echo "localedef did not build $locale" >&2; exit 1; }
done
