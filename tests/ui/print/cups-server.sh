#!/bin/sh
# SPDX-License-Identifier: MIT
# A private CUPS server for the printing tests, on a local socket in its own
# folder, with one Generic-PDF queue as its default. Nothing here talks to the
# system's cupsd or its queues.
#   cups-server.sh start <folder> <queue>   starts it, waits until it answers
#   cups-server.sh stop <folder>            stops it and removes the folder
set -eu
action=$1
root=$2

stop() {
    if [ -f "$root/cupsd.pid" ]; then
        pid=$(cat "$root/cupsd.pid")
        kill "$pid" 2>/dev/null || true
        # cupsd leaves its socket behind when it is killed before it is up.
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    fi
    rm -rf "$root"
}

retry() {
    attempts=0
    until "$@"; do
        attempts=$((attempts + 1))
        [ "$attempts" -lt 50 ] || return 1
        sleep 0.2
    done
}

case "$action" in
start)
    queue=$3
    stop
    mkdir -p "$root/spool/tmp" "$root/cache" "$root/state" "$root/log" "$root/out"
    # cupsd's filters run as "lp" when it is started as root; they write the
    # spool's temporary files and the file device writes the queues' output.
    chmod 0777 "$root" "$root/spool" "$root/spool/tmp" "$root/out"
    cat >"$root/cups-files.conf" <<CONF
ServerRoot $root
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
FileDevice Yes
SystemGroup root
Sandboxing Relaxed
CONF
    cat >"$root/cupsd.conf" <<CONF
Listen $root/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" >"$root/log/cupsd.out" 2>&1 &
    echo $! >"$root/cupsd.pid"
    export CUPS_SERVER="$root/cups.sock"
    tries=0
    until lpstat -r >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$(cat "$root/cupsd.pid")" 2>/dev/null; then
            echo "cupsd did not start:" >&2
            cat "$root/log/cupsd.out" "$root/log/error_log" >&2 2>/dev/null || true
            stop
            exit 1
        fi
        sleep 0.1
    done
    # Even once it answers, a cupsd still starting up may drop a connection
    # ("Bad file descriptor") when the machine is busy: try again a while.
    retry lpadmin -p "$queue" -E -v "file://$root/out/$queue.prn" \
        -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
    retry lpadmin -d "$queue"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start <folder> <queue> | stop <folder>" >&2
    exit 2
    ;;
esac
