#!/usr/bin/env bash
# Builds one commit twice and fails unless the programs come out byte for byte the same, so
# that anyone can rebuild a signed setup.exe from the published source and compare.
#
#   check-reproducible.sh [COMMIT]      (default: HEAD; uncommitted changes are not built)
#
# The two copies differ in what a build must not depend on: the absolute source path, the
# build path (inside the source as the presets put it, and outside), the paths' lengths, the
# time, the time zone and the locale; SOURCE_DATE_EPOCH is unset, so a tool that reads the
# clock shows. Built: setup.exe, kaldir.exe and setuparc.exe (windows preset) and setuparc
# (linux preset). For each program it prints "same" and its SHA-256, or the first differing
# offsets and the section they fall in. The copies are removed unless they differ.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=2
if ! commit=$(git rev-parse --verify --quiet "${1:-HEAD}^{commit}"); then
  echo "check-reproducible: no commit ${1:-HEAD} here: it builds a commit of a git checkout" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zemrid-repro.XXXXXX")
keep=0
cleanup() {
  if [[ $keep -eq 0 ]]; then
    rm -rf "$work"
  else
    echo "check-reproducible: both copies kept in $work"
  fi
}
trap cleanup EXIT

windows_programs=(setup/program/setup.exe setup/uninstaller/kaldir.exe tools/setuparc/setuparc.exe)
linux_programs=(tools/setuparc/setuparc)

step() { printf '\n=== %s\n' "$*"; }

# build SOURCE OUT VARIABLE=VALUE...: configures and builds the programs of both presets
# from SOURCE into OUT/windows and OUT/linux, with those variables set. The build's output
# goes to OUT/*.log.
build() {
  local source=$1 out=$2 preset
  local environment=(env -u SOURCE_DATE_EPOCH "${@:3}")
  mkdir -p "$out"
  for preset in windows linux; do
    local targets=(setuparc)
    [[ $preset == windows ]] && targets=(setup kaldir setuparc)
    if ! (cd "$source" && "${environment[@]}" cmake --preset "$preset" -B "$out/$preset" &&
      "${environment[@]}" cmake --build "$out/$preset" -j "$jobs" --target "${targets[@]}") \
      >"$out/$preset.log" 2>&1; then
      tail -n 40 "$out/$preset.log" >&2
      echo "check-reproducible: the $preset build in $out failed (log: $out/$preset.log)" >&2
      keep=1
      exit 1
    fi
  done
}

# regions FILE: "START END NAME" lines (decimal byte offsets, END excluded) for the parts of
# an ELF or PE file; the first line that holds an offset names it.
regions() {
  local file=$1 size name type offset length
  size=$(stat -c %s "$file")
  case $(head -c 4 "$file" | od -An -c | tr -d ' ') in
    177ELF)
      while read -r name type _ offset length _; do
        [[ $type == NOBITS ]] || echo "$((16#$offset)) $((16#$offset + 16#$length)) $name"
      done < <(readelf -SW "$file" | sed -n 's/^ *\[ *[1-9][0-9]*\] *//p')
      local table
      table=$(readelf -hW "$file" | sed -n 's/^ *Start of section headers: *\([0-9]*\).*/\1/p')
      echo "0 $table ELF and program headers"
      echo "$table $size section header table"
      ;;
    MZ*)
      # The PE header starts at the offset held at 0x3c; its fields are at fixed places.
      local pe symbols index align
      pe=$(od -An -tu4 -j 60 -N 4 "$file" | tr -d ' ')
      symbols=$(od -An -tu4 -j $((pe + 12)) -N 4 "$file" | tr -d ' ')
      echo "$((pe + 8)) $((pe + 12)) PE header: TimeDateStamp"
      echo "$((pe + 88)) $((pe + 92)) optional header: CheckSum"
      # objdump -h: index, name, size in memory, VMA, LMA, file offset (0 for sections
      # without data). In the file a section fills whole units of FileAlignment.
      align=$((16#$(x86_64-w64-mingw32-objdump -p "$file" | awk '$1 == "FileAlignment" { print $2 }')))
      while read -r index name length _ _ offset _; do
        [[ $index =~ ^[0-9]+$ && $((16#$offset)) -gt 0 ]] || continue
        length=$(((16#$length + align - 1) / align * align))
        echo "$((16#$offset)) $((16#$offset + length)) $name"
      done < <(x86_64-w64-mingw32-objdump -h "$file")
      [[ $symbols -eq 0 ]] || echo "$symbols $size COFF symbol and string tables"
      echo "0 $size headers"
      ;;
  esac
}

# compare NAME A B: prints "NAME: same", or where A and B differ; fails when they differ.
compare() {
  local name=$1 a=$2 b=$3
  if cmp -s "$a" "$b"; then
    echo "$name: same, SHA-256 $(sha256sum <"$a" | cut -d ' ' -f 1)"
    return 0
  fi
  local size_a size_b
  size_a=$(stat -c %s "$a")
  size_b=$(stat -c %s "$b")
  echo "$name: DIFFERENT"
  [[ $size_a -eq $size_b ]] || echo "  sizes differ: $size_a and $size_b bytes"
  if grep -q -F "$work" "$a" "$b"; then
    echo "  holds the path of its copy ($work/...)"
  fi
  # cmp -l: one line per differing byte, its offset counted from 1, in decimal.
  { cmp -l "$a" "$b" 2>/dev/null || true; } |
    awk -v regions=<(regions "$a") '
      BEGIN { while ((getline line < regions) > 0) { split(line, f, " "); n++
                start[n] = f[1]; end[n] = f[2]; sub(/^[0-9]+ [0-9]+ /, "", line); part[n] = line } }
      { offset = $1 - 1; where = "past the sections"
        for (i = 1; i <= n; i++) if (offset >= start[i] && offset < end[i]) { where = part[i]; break }
        if (++count <= 8) printf "  0x%08x  %s\n", offset, where
        if (!(where in bytes)) order[++parts] = where
        bytes[where]++ }
      END { printf "  %d differing bytes:", count
            for (i = 1; i <= parts; i++) printf " %s %d%s", order[i], bytes[order[i]], i < parts ? "," : ""
            print "" }'
  return 1
}

step "copying $commit into two folders"
one=$work/one/src
two=$work/the-second-copy/zemrid-setup
for source in "$one" "$two"; do
  mkdir -p "$source"
  git archive --format=tar "$commit" | tar -x -C "$source"
done

step "building in $one (build folder inside it)"
build "$one" "$one/build" TZ=UTC LC_ALL=C.UTF-8
step "building in $two (build folder beside it, 14 hours ahead, another locale)"
build "$two" "$work/the-second-copy/out" TZ=UTC-14 LC_ALL=C

step "comparing"
failed=0
for program in "${windows_programs[@]}"; do
  compare "$(basename "$program")" "$one/build/windows/$program" \
    "$work/the-second-copy/out/windows/$program" || failed=1
done
for program in "${linux_programs[@]}"; do
  compare "$(basename "$program") (linux)" "$one/build/linux/$program" \
    "$work/the-second-copy/out/linux/$program" || failed=1
done

if [[ $failed -ne 0 ]]; then
  keep=1
  echo "check-reproducible: the two builds of $commit differ" >&2
  exit 1
fi
echo "check-reproducible: both builds of $commit give the same programs"
