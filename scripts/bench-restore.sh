#!/usr/bin/env bash
# Restore speed and memory of the archive engine, through setuparc on Linux: a stored
# archive of random bytes and a zlib archive of text, each restoring SIZE_MB megabytes,
# restored three times each. Prints seconds, MB/s and the peak resident memory.
#
#   bash scripts/bench-restore.sh [SIZE_MB]      (default 256)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-256}

bash scripts/install-deps.sh

cmake --preset linux >/dev/null
cmake --build --preset linux -j 2 --target setuparc >/dev/null
setuparc=$PWD/build/linux/tools/setuparc/setuparc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/random" "$work/text" "$work/out"
head -c "$((size_mb << 20))" /dev/urandom >"$work/random/random.bin"
yes 'Bismillahirrahmanirrahim. Elhamdülillahi rabbil alemin. Errahmanirrahim.' \
  | head -c "$((size_mb << 20))" >"$work/text/text.txt" || true
"$setuparc" pack --level none "$work/stored.arc" "$work/random" >/dev/null
"$setuparc" pack --level default "$work/zlib.arc" "$work/text" >/dev/null

for archive in stored zlib; do
  echo "$archive: $(stat -c %s "$work/$archive.arc") bytes of archive, $size_mb MB restored"
  for run in 1 2 3; do
    rm -rf "${work:?}/out/"*
    sync
    # %e elapsed seconds, %M peak resident set in KB.
    /usr/bin/time -f '%e %M' -o "$work/time" "$setuparc" extract "$work/$archive.arc" \
      "$work/out" >/dev/null
    read -r seconds rss_kb <"$work/time"
    echo "  run $run: $seconds s, $(awk -v s="$seconds" -v m="$size_mb" \
      'BEGIN { if (s > 0) printf "%.0f", m / s; else print "-" }') MB/s, peak memory $((rss_kb / 1024)) MB"
  done
done
