#!/usr/bin/env bash
# bench/capture.sh BINARY: records the test screen with ours and with ffmpeg's x11grab in one run and
# prints the frames delivered and the ratio line.
set -euo pipefail
command -v ffmpeg >/dev/null || { echo "capture: the ffmpeg tool is needed as the reference" >&2; exit 1; }
exec "$1"
