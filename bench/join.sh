#!/usr/bin/env bash
# bench/join.sh BINARY: the benchmark runs ours and the ffmpeg tool side by side and prints the ratio line.
set -euo pipefail
command -v ffmpeg >/dev/null || { echo "join: the ffmpeg tool is needed as the reference" >&2; exit 1; }
exec "$1"
