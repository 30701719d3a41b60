#!/usr/bin/env bash
# The benchmark: how fast setuparc restores and packs two generated data sets, next to
# bsdtar, 7z, unzip, tar | pigz and zip, and next to the limits the machine allows
# (bench/limits.cpp). Prints Markdown tables and writes them to build/bench/results.md.
#
#   bash scripts/bench.sh [--runs N] [--quick] [--sets large,small] [--wine]
#
#   --runs N     timed runs per command, the median is shown (default 5)
#   --quick      2 runs, and the memory check compares 10 MB with the large set (200 MB)
#                instead of with 1 GB
#   --sets LIST  which data sets (default large,small)
#   --wine       also, for the large set under 64-bit Wine: setuparc.exe extract, and
#                setup.exe installing it as the data archive of a release of the demo's
#                program files, with the check of its volumes and without (built in
#                build/bench-windows, where the Wine prefixes are kept)
#
# Data sets (bench/dataset.cpp, the same bytes on every machine): large = 31 text-like
# files, 200 MB; small = 20000 files of 0.5-4 KiB in 321 folders, about 46 MB. They and
# the other tools' archives are kept in build/bench-data; setuparc builds in build/bench
# (Release). Every timed command runs with its archive in the page cache and its output
# folder emptied and synced before each run. Linux only; as root, missing Debian packages
# are installed first. A run took 9 to 15 minutes on 2 cores that other builds were using
# too; the first one also generates the data (1.3 GB) and the other tools' archives.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

usage() { sed -n '6,14p' "$0" | sed 's/^# \{0,1\}//'; }

runs=5
quick=0
wine=0
sets=(large small)
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs)
      [[ ${2:-} =~ ^[1-9][0-9]?$ ]] || { echo "bench.sh: --runs takes 1 to 99" >&2; exit 2; }
      runs=$2
      shift 2
      ;;
    --quick) quick=1 runs=2; shift ;;
    --wine) wine=1; shift ;;
    --sets)
      IFS=, read -r -a sets <<<"${2:-}"
      [[ ${#sets[@]} -gt 0 ]] || { echo "bench.sh: --sets takes large, small or both" >&2; exit 2; }
      for set in "${sets[@]}"; do
        [[ $set == large || $set == small ]] || { echo "bench.sh: no data set '$set'" >&2; exit 2; }
      done
      shift 2
      ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

note() { echo "bench.sh: $*" >&2; }

bash scripts/install-deps.sh libarchive-tools p7zip-full zip unzip pigz hyperfine strace time

root=$PWD
build=$root/build/bench
data=$root/build/bench-data
work=$build/work
out=$work/out
cores=$(nproc)

note "building setuparc and the bench programs (Release) in $build"
cmake --preset linux -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$cores" --target setuparc bench_dataset bench_limits >/dev/null
setuparc=$build/tools/setuparc/setuparc
rm -rf "$work"
mkdir -p "$work" "$out" "$data"

# setuparc's --threads appears with the multi-core engine; without it that column stays out.
threads_options() { # COMMAND
  if "$setuparc" "$1" --help | grep -q -- '--threads'; then
    echo "1 $cores"
  else
    echo "-"
  fi
}
extract_threads=$(threads_options extract)
# setuparc.exe under Wine, as install_timer starts it: one thread and every core.
wine_threads=1
[[ $cores -eq 1 ]] || wine_threads+=" $cores"
pack_threads=$(threads_options pack)

# setuparc.exe under 64-bit Wine, in a prefix of its own without a display. One persistent
# wineserver serves every run, so a run pays only the program's own start.
windows_build=$root/build/bench-windows
if [[ $wine == 1 ]]; then
  note "building setuparc.exe, setup.exe and its timer in $windows_build"
  cmake --preset windows -B "$windows_build" >/dev/null
  cmake --build "$windows_build" -j "$cores" --target setuparc setup demo_distribution \
    install_timer >/dev/null
  setuparc_exe=$windows_build/tools/setuparc/setuparc.exe
  wine64=/usr/lib/wine/wine64
  export WINEPREFIX=$windows_build/prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY
  [[ -d $WINEPREFIX ]] || "$wine64" wineboot -i >/dev/null 2>&1
  # A server still up from an interrupted run would make -p fail.
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  /usr/lib/wine/wineserver64 -p
  trap '/usr/lib/wine/wineserver64 -k' EXIT
fi
windows_path() { echo "Z:${1//\//\\}"; }

# Data sets are kept between runs while the generator's source is unchanged.
generator_hash=$(sha256sum <bench/dataset.cpp | cut -c1-16)
make_data_set() { # NAME KIND [SIZE_MB]
  local name=$1 stamp="$generator_hash ${*:2}"
  if [[ -f $data/$name.stamp && $(<"$data/$name.stamp") == "$stamp" ]]; then return; fi
  note "generating data set $name"
  rm -rf "${data:?}/$name" "$data/$name".* "$data/$name.stamp"
  "$build/bench/bench_dataset" "$2" "$data/$name" ${3:+--size-mb "$3"} >/dev/null
  echo "$stamp" >"$data/$name.stamp"
}

# The other tools' archives are kept with their data set.
make_peer_archives() { # NAME
  local name=$1
  if [[ -f $data/$name.tar.gz && -f $data/$name.7z.zip && -f $data/$name.zip ]]; then return; fi
  note "packing $name with bsdtar, 7z and zip"
  (
    cd "$data"
    bsdtar -czf "$name.tar.gz.part" --options gzip:compression-level=6 "$name"
    7z a -tzip -mm=Deflate -mx=5 -bd -bso0 -bsp0 "$name.7z.zip.part" "$name"
    zip -q -6 -r "$name.zip.part" "$name"
    for archive in tar.gz 7z.zip zip; do mv "$name.$archive.part" "$name.$archive"; done
  )
}

# The command lines as the shell of hyperfine and sh -c read them.
quoted() { printf '%q ' "$@"; }
empty_out="rm -rf $(quoted "$out") && mkdir $(quoted "$out") && sync"

# Median seconds of COMMAND over the runs, PREPARE before each. /usr/bin/time adds each
# run's peak resident memory (KiB, of its largest process) to $work/memory.txt.
median_seconds() { # PREPARE COMMAND
  rm -f "$work/memory.txt"
  hyperfine --runs "$runs" --style none --export-csv "$work/hyperfine.csv" --prepare "$1" \
    "/usr/bin/time -f %M -a -o $(quoted "$work/memory.txt") sh -c $(quoted "$2")" >/dev/null
  awk -F, 'NR == 2 { print $4 }' "$work/hyperfine.csv"
}

# The highest peak memory of the runs just timed, in MiB.
largest_memory_mib() {
  awk '$1 > max { max = $1 } END { printf "%.1f", max / 1024 }' "$work/memory.txt"
}

# Peak resident memory in MiB of the largest process of one run.
peak_memory_mib() { # PREPARE COMMAND
  sh -c "$1"
  /usr/bin/time -f %M -o "$work/memory.txt" sh -c "$2" >/dev/null
  largest_memory_mib
}

# All system calls of one run, every thread and child included.
system_calls() { # PREPARE COMMAND
  sh -c "$1"
  strace -f -c -o "$work/strace.txt" sh -c "exec $2" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

cached() { cat "$@" >/dev/null; }
cell() { echo "${1//|/\\|}"; } # a row name inside a Markdown table
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / 1e6 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f×", a / b; else print "-" }'; }
# The median of the numbers on standard input, one a line; "+ 0" drops the carriage
# return of a Windows program's lines.
median() {
  sort -n | awk '{ v[NR] = $1 + 0 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
limit() { awk -v k="$1" -v c="${2:-}" -v t="${3:-}" \
  '$1 == k && (c == "" || $2 == c) && (t == "" || $3 == t) { print $NF }' "$work/$set.limits"; }

# The commit built, and whether the engine or the tool had changes on top of it.
source_version() {
  local commit
  commit=$(git rev-parse --short HEAD 2>/dev/null) || { echo "an unknown commit"; return; }
  git diff --quiet HEAD -- backup tools && echo "$commit" || echo "$commit with uncommitted changes"
}

results=$build/results.md
{
  echo "### Figures of $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "- machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $cores cores," \
    "$(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo) GiB memory," \
    "Linux $(uname -r), file system $(df -T "$work" | awk 'NR == 2 { print $2 }') (build/bench)"
  echo "- setuparc of $(source_version)," \
    "$(g++ --version | head -1), zlib $(dpkg-query -W -f='${Version}' zlib1g-dev)," \
    "libdeflate $(dpkg-query -W -f='${Version}' libdeflate-dev)"
  echo "- median of $runs runs; archives in the page cache; the output folder emptied and synced" \
    "before each run; MB = 10^6 bytes of content; ratios are times divided by the other's time"
  echo "- load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
} >"$results"

# Per data set: figures by row name, and the rows in the order shown.
declare -A seconds memory calls sizes
extract_rows=()
pack_rows=()

# Times one row: median seconds, peak memory, and (for restores) system calls.
measure() { # ROW PREPARE COMMAND [calls]
  note "$set: timing $1"
  seconds[$1]=$(median_seconds "$2" "$3")
  memory[$1]=$(largest_memory_mib)
  [[ ${4:-} != calls ]] || calls[$1]=$(system_calls "$2" "$3")
}

# setup.exe installs the data set as the data archive (setup.1) of a release that setuparc
# dist makes from the demo's program files, on a virtual display in a fresh prefix per run
# (cmake/wine-run.sh); install_timer.exe clicks "Kur" and times until the closing box. Twice
# a run: the release as dist made it, whose setup.exe checks every volume against the sums
# it carries before it restores, and the same files with the build's setup.exe, which
# carries none and checks nothing (a distribution assembled by hand). Before the second,
# it times setuparc.exe extract of the same setup.1 in that prefix on each thread count.
# Median of the runs; memory and system calls are not seen.
time_installation() {
  local release=$work/wine-release hand=$work/wine-hand run install extract row threads
  local data_dir
  data_dir=$(dirname "$(find "$data/$set" -type f -print -quit)")
  note "$set: making a release of it with setuparc dist"
  "$setuparc" dist --level default --setup-exe "$windows_build/setup/program/setup.exe" \
    "$windows_build/demo/staging/program" "$data_dir" "$release" >/dev/null
  mkdir -p "$hand"
  cp "$release/"{setup.txt,setup.0,setup.1} "$hand/"
  cp "$windows_build/setup/program/setup.exe" "$hand/"
  note "$set: timing setup.exe under Wine"
  : >"$work/install.txt"
  : >"$work/install-checked.txt"
  for ((run = 0; run < runs; run++)); do
    rm -rf "$out" && mkdir "$out" && sync
    # wine-run.sh sets a Wine environment of its own.
    env -u WINEPREFIX ZEMRID_WINE_ROOT="$windows_build/wine" cmake/wine-run.sh \
      "$windows_build/tests/e2e/install_timer.exe" "$release" </dev/null \
      >>"$work/install-checked.txt"
    env -u WINEPREFIX ZEMRID_WINE_ROOT="$windows_build/wine" cmake/wine-run.sh \
      "$windows_build/tests/e2e/install_timer.exe" "$hand" "$setuparc_exe" "$hand/setup.1" \
      "$out" $wine_threads </dev/null >>"$work/install.txt"
  done
  rm -rf "$release" "$hand"
  for threads in $wine_threads; do
    extract=$(awk -v t="$threads" '$1 == "extract_seconds" && $2 == t { print $3 }' \
      "$work/install.txt" | median)
    row="setuparc.exe extract --threads $threads, as install_timer starts it under Wine"
    extract_rows+=("$row")
    seconds[$row]=$extract memory[$row]=- calls[$row]=-
  done
  install=$(awk '$1 == "install_seconds" { print $2 }' "$work/install.txt" | median)
  row="setup.exe installing it (and the demo's setup.0) under Wine, Kur to closing box, no sums"
  extract_rows+=("$row")
  seconds[$row]=$install memory[$row]=- calls[$row]=-
  install=$(awk '$1 == "install_seconds" { print $2 }' "$work/install-checked.txt" | median)
  row="the same, the release as setuparc dist made it: every volume checked first"
  extract_rows+=("$row")
  seconds[$row]=$install memory[$row]=- calls[$row]=-
}

measure_restores() {
  local threads row command
  "$setuparc" pack --level default "$work/$set.arc" "$data/$set" >/dev/null
  cached "$work/$set.arc" "$data/$set".*
  for threads in $extract_threads; do
    row="setuparc extract"
    command=$(quoted "$setuparc" extract "$work/$set.arc" "$out" --full-path)
    if [[ $threads != - ]]; then row+=" --threads $threads" command+="--threads $threads"; fi
    extract_rows+=("$row")
    measure "$row" "$empty_out" "$command" calls
  done
  if [[ $wine == 1 && $set == large ]]; then
    time_installation
    for threads in $extract_threads; do
      row="setuparc.exe extract under Wine"
      command=$(quoted "$wine64" "$setuparc_exe" extract "$(windows_path "$work/$set.arc")" \
        "$(windows_path "$out")" --full-path)
      if [[ $threads != - ]]; then row+=" --threads $threads" command+="--threads $threads"; fi
      extract_rows+=("$row")
      measure "$row" "$empty_out" "$command"
      calls[$row]=-
    done
  fi
  extract_rows+=("bsdtar -xf" "7z x" "unzip -q")
  measure "bsdtar -xf" "$empty_out" \
    "bsdtar -xf $(quoted "$data/$set.tar.gz") -C $(quoted "$out")" calls
  measure "7z x" "$empty_out" "7z x -bd -bso0 -bsp0 -y $(quoted "-o$out" "$data/$set.7z.zip")" calls
  measure "unzip -q" "$empty_out" "unzip -q $(quoted "$data/$set.zip") -d $(quoted "$out")" calls
  for codec in zlib libdeflate; do
    row="ideal loop, $codec"
    extract_rows+=("$row")
    seconds[$row]=$(printf '%.3f' "$(limit ideal_loop_seconds "$codec")")
    memory[$row]=- calls[$row]=-
  done
  row="limit on $cores threads: inflate in memory (libdeflate) + write-only loop"
  extract_rows+=("$row")
  seconds[$row]=$threads_limit memory[$row]=- calls[$row]=-
  rm -rf "$out" "$work/$set.arc"
  mkdir "$out"
}

measure_packs() {
  local threads row command
  local arc=$work/pack.arc tgz=$work/pack.tar.gz zip=$work/pack.zip
  for threads in $pack_threads; do
    row="setuparc pack"
    command=$(quoted "$setuparc" pack --level default "$arc" "$data/$set")
    if [[ $threads != - ]]; then row+=" --threads $threads" command+="--threads $threads"; fi
    pack_rows+=("$row")
    measure "$row" "rm -f $(quoted "$arc")" "$command"
    sizes[$row]=$(stat -c %s "$arc")
  done
  pack_rows+=("tar -cf - | pigz -6" "zip -6 -r")
  measure "tar -cf - | pigz -6" "rm -f $(quoted "$tgz")" \
    "tar -cf - -C $(quoted "$data") $set | pigz -6 >$(quoted "$tgz")"
  sizes["tar -cf - | pigz -6"]=$(stat -c %s "$tgz")
  measure "zip -6 -r" "rm -f $(quoted "$zip")" \
    "cd $(quoted "$data") && zip -q -6 -r $(quoted "$zip") $set"
  sizes["zip -6 -r"]=$(stat -c %s "$zip")
  rm -f "$arc" "$tgz" "$zip"
  # Sizes only: the archives the restores read, and the blocks themselves.
  size_row "bsdtar -czf (gzip -6)" "$(stat -c %s "$data/$set.tar.gz")"
  size_row "7z a -tzip -mm=Deflate -mx=5" "$(stat -c %s "$data/$set.7z.zip")"
  size_row "blocks as packed (default level)" "$(limit default_block_bytes)"
  size_row "blocks with zlib -6" "$(limit zlib6_block_bytes)"
}

size_row() { # ROW BYTES
  pack_rows+=("$1")
  seconds[$1]=- memory[$1]=- sizes[$1]=$2
}

restore_table() {
  local row s per_file ideal=${seconds["ideal loop, libdeflate"]}
  echo "Restore. System calls: of every thread and child, per file restored. The limit on" \
    "$cores threads: the time $cores threads take to inflate every block in memory plus the" \
    "write-only loop (each file created, written from memory and closed), both from bench_limits."
  echo
  echo "| tool | median s | MB/s | peak memory MiB | system calls per file |" \
    "× ideal libdeflate loop | × limit on $cores threads | × bsdtar | × 7z |"
  echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
  for row in "${extract_rows[@]}"; do
    s=${seconds[$row]}
    per_file=-
    if [[ ${calls[$row]} != - ]]; then
      per_file=$(awk -v c="${calls[$row]}" -v f="$files" 'BEGIN { printf "%.1f", c / f }')
    fi
    printf '| %s | %.3f | %s | %s | %s | %s | %s | %s | %s |\n' "$(cell "$row")" "$s" \
      "$(mbps "$content" "$s")" "${memory[$row]}" "$per_file" "$(ratio "$s" "$ideal")" \
      "$(ratio "$s" "$threads_limit")" "$(ratio "$s" "${seconds["bsdtar -xf"]}")" \
      "$(ratio "$s" "${seconds["7z x"]}")"
  done
}

limits_table() {
  local threads counts=(1)
  [[ $cores -eq 1 ]] || counts+=("$cores")
  echo "Limits: every block inflated in memory (MB/s of content), and the ideal loop on one" \
    "thread (create each file, inflate and write its blocks, close it)."
  echo
  echo "| measure | zlib | libdeflate |"
  echo "| --- | ---: | ---: |"
  for threads in "${counts[@]}"; do
    echo "| inflate in memory, $threads thread(s), MB/s | $(limit inflate_mbps zlib "$threads") |" \
      "$(limit inflate_mbps libdeflate "$threads") |"
  done
  echo "| ideal loop, s | ${seconds["ideal loop, zlib"]} | ${seconds["ideal loop, libdeflate"]} |"
  echo
  echo "Write-only loop (one thread: each file created, written from memory and closed," \
    "nothing inflated): $(printf '%.3f' "$(limit write_loop_seconds)") s."
}

pack_table() {
  local row s cells zlib6
  zlib6=$(limit zlib6_block_bytes)
  echo "Pack. Sizes are whole archives, except the two rows of blocks (their bytes alone)."
  echo
  echo "| tool | median s | MB/s | peak memory MiB | × tar \\| pigz -6 | archive MB |" \
    "content ÷ archive | ÷ zlib -6 blocks |"
  echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
  for row in "${pack_rows[@]}"; do
    s=${seconds[$row]}
    cells="- | - | - | -"
    if [[ $s != - ]]; then
      cells="$(printf '%.3f' "$s") | $(mbps "$content" "$s") | ${memory[$row]}"
      cells+=" | $(ratio "$s" "${seconds["tar -cf - | pigz -6"]}")"
    fi
    echo "| $(cell "$row") | $cells | $(megabytes "${sizes[$row]}") |" \
      "$(awk -v c="$content" -v a="${sizes[$row]}" 'BEGIN { printf "%.2f", c / a }') |" \
      "$(awk -v a="${sizes[$row]}" -v z="$zlib6" 'BEGIN { printf "%.3f", a / z }') |"
  done
}

for set in "${sets[@]}"; do
  make_data_set "$set" "$set"
  make_peer_archives "$set"
  note "$set: limits (bench_limits)"
  "$build/bench/bench_limits" "$data/$set" "$work/limits-out" --runs "$runs" >"$work/$set.limits"
  content=$(limit content_bytes)
  files=$(limit files)
  threads_limit=$(awk -v c="$content" -v m="$(limit inflate_mbps libdeflate "$cores")" \
    -v w="$(limit write_loop_seconds)" 'BEGIN { printf "%.3f", c / 1e6 / m + w }')
  seconds=() memory=() calls=() sizes=() extract_rows=() pack_rows=()
  measure_restores
  measure_packs
  {
    echo
    echo "#### $set: $files text-like files in $(find "$data/$set" -type d | wc -l) folder(s)," \
      "$(megabytes "$content") MB"
    echo
    restore_table
    echo
    limits_table
    echo
    pack_table
  } >>"$results"
done

# The engine's memory should not grow with the archive: restore a 10 MB and a 1 GB
# variant of the large set once each. Their archives are kept with the data sets (any
# sound archive of that content will do), packed with --level fastest: the restore's
# buffers do not depend on the level, and 1 GB packs faster so, on every core where
# setuparc can.
pack_all_cores=()
[[ $pack_threads == - ]] || pack_all_cores=(--threads "$cores")
memory_check() { # NAME...
  local name archive
  for name in "$@"; do
    archive=$data/$name.arc
    if [[ ! -f $archive ]]; then
      "$setuparc" pack --level fastest "$archive.part" "$data/$name" "${pack_all_cores[@]}" \
        >/dev/null
      mv "$archive.part" "$archive"
    fi
    cached "$archive"
    echo "$name $(peak_memory_mib "$empty_out" "$(quoted "$setuparc" extract "$archive" "$out" \
      --full-path)")"
  done
  rm -rf "$out"
}
note "memory check"
make_data_set large-10mb large 10
if [[ $quick == 1 ]]; then
  make_data_set large large
  variants=(large-10mb large)
else
  make_data_set large-1gb large 1000
  variants=(large-10mb large-1gb)
fi
memory_check "${variants[@]}" >"$work/memory-check.txt"
{
  echo
  echo "#### Memory of setuparc extract against the archive's size (packed with --level fastest)"
  echo
  echo "| content | peak memory MiB |"
  echo "| --- | ---: |"
  while read -r name mib; do
    echo "| $name: $(megabytes "$(du -sb "$data/$name" | cut -f1)") MB | $mib |"
  done <"$work/memory-check.txt"
  echo
  echo "Difference: $(awk 'NR == 1 { a = $2 } NR == 2 { printf "%.1f", $2 - a }' \
    "$work/memory-check.txt")" \
    "MiB (the target is within 1 MiB)."
  echo
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
} >>"$results"

cat "$results"
note "written to $results"
