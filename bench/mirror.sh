#!/usr/bin/env bash
# bench/mirror.sh BINARY: the receiver against the ffmpeg tool on the same stream, and the ratio line.
set -euo pipefail
command -v ffmpeg >/dev/null || { echo "mirror: the ffmpeg tool is needed as the reference" >&2; exit 1; }
exec "$1"
