#!/usr/bin/env bash
# bench/gif.sh BINARY: a 10 s 1080p recording to a 640-wide GIF with ours and with the ffmpeg tool in one
# run; prints both SSIMs against the source and the ratio line.
set -euo pipefail
command -v ffmpeg >/dev/null || { echo "gif: the ffmpeg tool is needed as the reference" >&2; exit 1; }
exec "$1"
