#!/bin/sh
# Makes the Wine prefix of the Windows tests (WINEPREFIX): make_wine_prefix.sh <wine> <wineserver>
# Without a display Wine's headless driver takes the windows, as in the
# runner's own prefixes, so that Qt programs run without one; Wine reads
# the setting when its server starts, so the server is let end.
set -e
"$1" reg.exe add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f >/dev/null
"$2" -w
