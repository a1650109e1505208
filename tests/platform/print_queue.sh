#!/bin/sh
# start|stop <state folder>: a private CUPS scheduler listening only on
# <state folder>/cups.sock, with one queue "Receipt" whose device is the file
# <state folder>/out.prn. Its printer is an 80 mm receipt printer at 200 dpi
# (wine reads 203 dpi from such a file as 20) that passes raw documents,
# plain text and PostScript on unchanged: wine hands a raw job to CUPS
# without its format, and CUPS takes bytes that look like text for text.
set -eu
state="$2"

# Ends the scheduler a start left running, waiting until it is gone.
stop_scheduler() {
    [ -f "$state/cupsd.pid" ] || return 0
    pid="$(cat "$state/cupsd.pid")"
    kill "$pid" 2>/dev/null || true
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    rm -f "$state/cupsd.pid"
}

case "$1" in
    start)
        stop_scheduler
        rm -rf "$state"
        mkdir -p "$state"
        chmod 755 "$state"
        for dir in root spool cache state tmp logs; do mkdir -p "$state/$dir"; done
        cat >"$state/cupsd.conf" <<CONF
Listen $state/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel info
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
        cat >"$state/cups-files.conf" <<CONF
ServerRoot $state/root
RequestRoot $state/spool
CacheDir $state/cache
StateDir $state/state
TempDir $state/tmp
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog $state/logs/access_log
ErrorLog $state/logs/error_log
PageLog $state/logs/page_log
Printcap $state/printcap
FileDevice Yes
CONF
        cat >"$state/receipt.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RECEIPT.PPD"
*Manufacturer: "Test"
*Product: "(Receipt)"
*ModelName: "Test Receipt"
*ShortNickName: "Test Receipt"
*NickName: "Test Receipt"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*cupsFilter: "text/plain 0 gziptoany"
*cupsFilter: "application/postscript 0 gziptoany"
*OpenUI *Resolution: PickOne
*DefaultResolution: 200dpi
*Resolution 200dpi: "<</HWResolution[200 200]>>setpagedevice"
*CloseUI: *Resolution
*OpenUI *PageSize: PickOne
*DefaultPageSize: X80mm
*PageSize X80mm: "<</PageSize[226 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: X80mm
*PageRegion X80mm: "<</PageSize[226 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: X80mm
*ImageableArea X80mm: "8 0 218 832"
*DefaultPaperDimension: X80mm
*PaperDimension X80mm: "226 842"
PPD
        /usr/sbin/cupsd -f -c "$state/cupsd.conf" -s "$state/cups-files.conf" </dev/null >"$state/logs/cupsd.out" 2>&1 &
        echo $! >"$state/cupsd.pid"
        tries=0
        until /usr/sbin/lpadmin -h "$state/cups.sock" -p Receipt -E -v "file://$state/out.prn" \
            -P "$state/receipt.ppd" 2>"$state/logs/lpadmin"; do
            tries=$((tries + 1))
            if [ "$tries" -ge 100 ]; then
                cat "$state/logs/cupsd.out" "$state/logs/lpadmin" >&2
                exit 1
            fi
            sleep 0.1
        done
        ;;
    stop)
        stop_scheduler
        ;;
esac
