#!/bin/sh
# start|stop <state folder>: a pseudo-terminal that sends back whatever it
# receives, linked as COM9 of the wine prefix.
set -eu
link="${WINEPREFIX:-$HOME/.wine}/dosdevices/com9"
state="$2"
case "$1" in
    start)
        mkdir -p "$state"
        rm -f "$link"
        socat pty,raw,echo=0,link="$link" exec:cat </dev/null >/dev/null 2>&1 &
        echo $! >"$state/socat.pid"
        tries=0
        while [ ! -e "$link" ] && [ "$tries" -lt 50 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        # A second opener keeps the line up between the tests' opens: the
        # last close of a pseudo-terminal would end socat.
        sleep 3600 <"$link" >/dev/null 2>&1 &
        echo $! >"$state/holder.pid"
        ;;
    stop)
        for pid in holder socat; do
            if [ -f "$state/$pid.pid" ]; then
                kill "$(cat "$state/$pid.pid")" 2>/dev/null || true
                rm -f "$state/$pid.pid"
            fi
        done
        rm -f "$link"
        ;;
esac
