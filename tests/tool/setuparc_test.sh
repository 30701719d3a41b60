#!/usr/bin/env bash
# setuparc from the outside: pack, list, test and extract on a real folder,
# then the exit codes and messages of the failures a publisher meets.
#
#   setuparc_test.sh COMMAND...
#
# COMMAND starts setuparc: natively its path; for the Windows build the
# emulator (cmake/wine-run.sh and its arguments) followed by setuparc.exe.
set -uo pipefail

if (($# < 1)); then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi
setuparc=("$@")
here=$(cd "$(dirname "$0")" && pwd)
wine=0
[[ ${setuparc[-1]} == *.exe ]] && wine=1

# Stored dates are local time; one zone for packing, extracting and checking.
export TZ=UTC
work=$(mktemp -d "${TMPDIR:-/tmp}/setuparc-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
work=$(pwd -P)

source "$here/tool_checks.sh"

int32_at() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }

# The stored form of a path below src: native setuparc stores C:\ and the path
# below the packed folder's parent, on Windows the full path (Wine maps / to Z:).
stored_name() {
  local rel=$1
  if ((wine)); then rel="Z:$work/src/$rel"; else rel="C:/$rel"; fi
  echo "${rel//\//\\}"
}

# ---- the source folder ---------------------------------------------------

mkdir -p "src/demo/alt klasör/iç içe"
printf 'Merhaba dünya\n' >"src/demo/şğıİöçü.txt"
printf 'iç içe bir dosya\n' >"src/demo/alt klasör/iç içe/ÇÜ.txt"
: >"src/demo/boş.dat"
head -c 102400 /dev/urandom >src/demo/random.bin
seq 1 200000 >src/demo/large.txt
# Odd seconds: the archive keeps two-second steps.
touch -d '2021-07-15 12:34:57' "src/demo/şğıİöçü.txt"
touch -d '1999-12-31 23:59:59' "src/demo/alt klasör/iç içe/ÇÜ.txt"
touch -d '2010-01-02 03:04:06' "src/demo/boş.dat"
touch -d '2024-02-29 08:00:01' src/demo/random.bin
touch -d '2005-05-05 05:05:05' src/demo/large.txt
mapfile -t files < <(cd src/demo && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
total_bytes=$(find src/demo -type f -exec cat {} + | wc -c)

# ---- pack, list, test ----------------------------------------------------

mkdir arc
run 0 pack --title 'Zemrid-1 Kurulum şğıİöçü' --volume-size 40000 arc/demo.0 src/demo

mapfile -t volumes < <(ls arc)
expected_volumes=(demo.0)
for ((i = 2; i <= ${#volumes[@]}; i++)); do expected_volumes+=("$(printf 'demo.%03d' "$i")"); done
[[ ${volumes[*]} == "${expected_volumes[*]}" ]] ||
  fail "volumes are '${volumes[*]}', expected '${expected_volumes[*]}'"
((${#volumes[@]} >= 3)) || fail "only ${#volumes[@]} volume(s) for 100 KB of random bytes"
for volume in "${volumes[@]}"; do
  size=$(stat -c %s "arc/$volume")
  ((size <= 40000)) || fail "arc/$volume has $size bytes, more than --volume-size"
done

expected_list() {
  local f mtime
  for f in "${files[@]}"; do
    mtime=$(stat -c %Y "src/demo/$f")
    printf '%s %12d  %s\n' "$(date -u -d "@$((mtime - mtime % 2))" '+%Y-%m-%d %H:%M:%S')" \
      "$(stat -c %s "src/demo/$f")" "$(stored_name "demo/$f")"
  done
}
if run 0 list arc/demo.0; then
  diff <(expected_list | sort) <(sort out.txt) >list.diff ||
    fail "list output differs (expected <, got >): $(cat list.diff)"
fi

if run 0 test arc/demo.0; then
  expect_in out.txt "arc/demo.0: OK, ${#files[@]} files, $total_bytes bytes, ${#volumes[@]} volume(s)"
fi

# The same archive, byte for byte, on one thread and on four.
mkdir threads1 threads4
run 0 pack --threads 1 --volume-size 40000 threads1/demo.0 src/demo
run 0 pack --threads 4 --volume-size 40000 threads4/demo.0 src/demo
[[ $(ls threads1) == "$(ls threads4)" ]] || fail "volumes differ: $(ls threads1) / $(ls threads4)"
for volume in threads1/*; do
  cmp -s "$volume" "threads4/${volume#threads1/}" || fail "$volume differs from the one of four threads"
done

# ---- extract -------------------------------------------------------------

if run 0 extract --full-path arc/demo.0 full; then
  if ((wine)); then extracted="full/${work#/}/src/demo"; else extracted=full/demo; fi
  diff -r src/demo "$extracted" >extract.diff || fail "extracted tree differs: $(cat extract.diff)"
  count=$(find full -type f | wc -l)
  ((count == ${#files[@]})) || fail "full-path extraction wrote $count files, not ${#files[@]}"
  for f in "${files[@]}"; do
    source_time=$(stat -c %Y "src/demo/$f")
    restored_time=$(stat -c %Y "$extracted/$f" 2>/dev/null)
    [[ $restored_time == $((source_time - source_time % 2)) ]] ||
      fail "$f restored with mtime $restored_time, source $source_time"
  done
fi

if run 0 extract arc/demo.0 flat; then
  expected_flat=$(for f in "${files[@]}"; do basename "$f"; done | LC_ALL=C sort)
  actual_flat=$(cd flat && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
  [[ $actual_flat == "$expected_flat" ]] || fail "flat extraction holds '$actual_flat'"
  for f in "${files[@]}"; do
    cmp -s "src/demo/$f" "flat/$(basename "$f")" || fail "flat/$(basename "$f") differs"
  done
fi

# Inflating on one thread or several gives the same files, sizes and dates.
tree_facts() { (cd "$1" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort); }
if run 0 extract --full-path --threads 1 arc/demo.0 one-thread &&
  run 0 extract --full-path --threads 4 arc/demo.0 four-threads; then
  diff -r one-thread four-threads >threads.diff || fail "threads change the files: $(cat threads.diff)"
  [[ $(tree_facts one-thread) == "$(tree_facts four-threads)" ]] ||
    fail "threads change sizes or dates"
fi
run 2 extract --threads many arc/demo.0 out && expect_in err.txt "--threads takes a number"
run 2 extract --threads 257 arc/demo.0 out && expect_in err.txt "--threads takes a number"

# ---- threads the system will not start ---------------------------------------

# limited STACK_KB MEMORY_KB COMMAND...: COMMAND where every new thread asks
# for STACK_KB of stack and the process may map MEMORY_KB in all.
limited() {
  local stack=$1 memory=$2
  shift 2
  (ulimit -S -s "$stack" && ulimit -S -v "$memory" && exec "$@")
}
# Native only (Wine needs far more address space); a sanitizer reserves more
# than any such limit, so its build skips these rows.
if ((!wine)) && [[ -z ${SETUPARC_SANITIZED:-} ]]; then
  native=("${setuparc[@]}")
  # Stacks of 1 GiB within 512 MiB: not one worker starts. An error, not an abort.
  setuparc=(limited 1048576 524288 "${native[@]}")
  run 1 extract --threads 256 arc/demo.0 no-thread-out &&
    expect_in err.txt "setuparc: Cannot start a worker thread: Resource temporarily unavailable"
  run 1 pack --threads 256 no-thread.0 src/demo &&
    expect_in err.txt "setuparc: Cannot start a worker thread: Resource temporarily unavailable"
  [[ ! -e no-thread.0 ]] || fail "a pack without threads left no-thread.0"
  # Stacks of 64 MiB: a few of the 256 start and do the work of all.
  setuparc=(limited 65536 524288 "${native[@]}")
  mkdir few-threads
  if run 0 pack --threads 256 --volume-size 40000 few-threads/demo.0 src/demo; then
    [[ $(ls threads1) == "$(ls few-threads)" ]] || fail "volumes differ: $(ls few-threads)"
    for volume in threads1/*; do
      cmp -s "$volume" "few-threads/${volume#threads1/}" || fail "few-threads/${volume#threads1/} differs"
    done
  fi
  run 0 extract --full-path --threads 256 arc/demo.0 few-threads-out &&
    { diff -r src/demo few-threads-out/demo >few.diff || fail "few threads extracted: $(cat few.diff)"; }
  setuparc=("${native[@]}")
fi

# ---- a limit for archives from elsewhere ---------------------------------------

# 4 MB of zeros pack to a few KB: such an archive writes hundreds of times its size.
mkdir -p bomb/src
printf 'first\n' >bomb/src/a-first.txt
head -c 4000000 /dev/zero >bomb/src/zeros.bin
run 0 pack bomb/z.0 bomb/src
archive_size=$(stat -c %s bomb/z.0)
((archive_size * 100 < 4000000)) || fail "4 MB of zeros packed to $archive_size bytes"
if run 1 extract --max-size 1000000 bomb/z.0 bomb/limited; then
  expect_in err.txt "setuparc: stopped: the files would hold more than --max-size 1000000 bytes"
  written=$(find bomb/limited -type f -exec cat {} + | wc -c)
  ((written <= 1000000)) || fail "--max-size 1000000 let $written bytes through"
  cmp -s bomb/src/a-first.txt bomb/limited/a-first.txt || fail "the file before the limit is not whole"
fi
# Exactly the content: nothing stops.
run 0 extract --max-size 4000006 bomb/z.0 bomb/exact &&
  { cmp -s bomb/src/zeros.bin bomb/exact/zeros.bin || fail "bomb/exact/zeros.bin differs"; }
run 2 extract --max-size 0 bomb/z.0 bomb/zero && expect_in err.txt "--max-size takes a number of bytes"

# ---- failures ------------------------------------------------------------

for command in list test; do
  run nonzero "$command" nothere.0 && expect_in err.txt "archive not found: nothere.0"
done
run nonzero extract nothere.0 out && expect_in err.txt "archive not found: nothere.0"

# A continuation volume missing, nobody at a terminal to bring it.
cp -r arc gap
rm gap/demo.003
run nonzero extract --full-path gap/demo.0 gap-out && expect_in err.txt "volume not found: gap/demo.003"
run nonzero test gap/demo.0 && expect_in err.txt "demo.003"

# One compressed block whose check sum is broken.
mkdir one
seq 1 1000 >one/c.txt
run 0 pack --title T one.0 one/c.txt
name_length=$(int32_at one.0 13)
block_at=$((13 + 4 + name_length + 4 + 4))
block_length=$(int32_at one.0 "$block_at")
if ((block_length > 0)); then
  # The payload's last four bytes are zlib's Adler-32 of the content.
  check_at=$((block_at + 4 + block_length - 4))
  cp one.0 corrupt.0
  for ((i = 0; i < 4; i++)); do
    byte=$(od -An -t u1 -j $((check_at + i)) -N 1 one.0 | tr -d ' ')
    # shellcheck disable=SC2059
    printf "\\x$(printf '%02x' $((255 - byte)))" |
      dd of=corrupt.0 bs=1 seek=$((check_at + i)) conv=notrunc status=none
  done
  run nonzero extract corrupt.0 corrupt-out && expect_in err.txt "Compression error"
  cp err.txt corrupt-err-default.txt
  run nonzero extract --threads 1 corrupt.0 corrupt-out-1 && expect_in err.txt "Compression error"
  cmp -s err.txt corrupt-err-default.txt || fail "one thread reports the damage otherwise"
  run nonzero test corrupt.0 && expect_in err.txt "Compression error"
else
  fail "one.0 does not start with a compressed block (length $block_length)"
fi

head -c $(($(stat -c %s one.0) / 2)) one.0 >truncated.0
for command in list test; do
  run nonzero "$command" truncated.0 && expect_in err.txt "setuparc: "
done
run nonzero extract truncated.0 truncated-out && expect_in err.txt "setuparc: "

# ---- what extract never writes ----------------------------------------------

# le32 N: N as four little-endian bytes.
le32() {
  local n=$(($1 & 0xFFFFFFFF))
  # shellcheck disable=SC2059
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) \
    $((n >> 16 & 255)) $((n >> 24 & 255)))"
}

# raw_archive FILE NAME...: an archive of one stored file per NAME (raw
# Windows-1254 bytes, as the writer would never make them), each holding "x".
raw_archive() {
  local file=$1 name
  shift
  {
    le32 1 && printf 'T' && le32 $# && le32 0
    for name in "$@"; do
      le32 ${#name} && printf '%s' "$name" && le32 0
      printf 'EC2\0' && le32 -1 && printf 'x' && le32 0
    done
    le32 0
  } >"$file"
}

# A stored name that is a Windows device or that Windows would trim.
for name in 'C:\nul.txt' 'C:\LPT9.log' 'C:\d\aux.zmr' 'C:\Con' 'C:\COM1 .txt' 'C:\a.' 'C:\b '; do
  LC_ALL=C raw_archive device.0 'C:\first.txt' "$name" 'C:\later.txt'
  rm -rf device-out
  if run 1 extract device.0 device-out; then
    expect_in err.txt "Cannot read file"
    [[ $(ls device-out) == first.txt ]] || fail "extracting '$name' left: $(ls device-out | tr '\n' ' ')"
  fi
done

# Links below DESTDIR are never followed; DESTDIR itself may be one.
mkdir canary-dir
printf 'canary\n' >canary.txt
if ((wine)); then first="${work#/}"; first="${first%%/*}"; else first=demo; fi
mkdir linked-out
ln -s "$work/canary-dir" "linked-out/$first"
if run 1 extract --full-path arc/demo.0 linked-out; then
  expect_in err.txt "Cannot read file"
  [[ -z $(ls -A canary-dir) ]] || fail "extract wrote through a linked folder: $(ls -A canary-dir)"
fi
# Wine shows a Unix link to a file as a plain file, so only a native run can
# see one at a file's place.
if ((!wine)); then
  mkdir link-out
  ln -s "$work/canary.txt" link-out/c.txt
  ln -s "$work/canary-dir/new.txt" link-out/d.txt
  printf 'd\n' >one/d.txt
  run 0 pack one2.0 one/c.txt one/d.txt
  if run 1 extract one2.0 link-out; then
    expect_in err.txt "Cannot read file"
    [[ $(cat canary.txt) == canary ]] || fail "extract wrote through a link to canary.txt"
  fi
  rm link-out/c.txt
  if run 1 extract one2.0 link-out; then
    [[ -z $(ls -A canary-dir) ]] || fail "extract created a file through a dangling link"
  fi
  ln -s link-target link-dest
  mkdir link-target
  run 0 extract one.0 link-dest && [[ -f link-target/c.txt ]] || fail "no c.txt through DESTDIR's link"
fi

# ---- what pack never follows ------------------------------------------------

# shown PATH: a path below $work as setuparc names it in messages.
shown() {
  local path=$1
  ((wine)) && path="Z:${path//\//\\}"
  echo "$path"
}

printf 'secret\n' >secret.txt
mkdir -p elsewhere/deeper
printf 'elsewhere\n' >elsewhere/deeper/e.txt
((wine)) || mkfifo fifo
# plant NAME KIND: a tree planted/ of one plain file and NAME, a KIND.
plant() {
  rm -rf planted
  mkdir -p planted/sub
  printf 'plain\n' >planted/sub/plain.txt
  case $2 in
  file-link) ln -s "$work/secret.txt" "planted/sub/$1" ;;
  folder-link) ln -s "$work/elsewhere" "planted/sub/$1" ;;
  fifo) mkfifo "planted/sub/$1" ;;
  socket) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
    "planted/sub/$1" ;;
  fifo-link) ln -s "$work/fifo" "planted/sub/$1" ;;
  device-link) ln -s /dev/null "planted/sub/$1" ;;
  dangling-link) ln -s "$work/nothing-here" "planted/sub/$1" ;;
  loop-link) ln -s .. "planted/sub/$1" ;;
  esac
}
# WHERE KIND OPTION MESSAGE: each planted thing, packed with OPTION (- for
# none), is an error naming it, and no archive is left. Wine shows a Unix link
# to a file as a plain file, hides a link to nothing and has no FIFOs: those
# rows are native only.
while read -r where kind option message; do
  [[ $where == native ]] && ((wine)) && continue
  plant "it $kind" "$kind"
  [[ $option == - ]] && option=()
  rm -f planted.0
  if run 1 pack "${option[@]}" planted.0 planted; then
    expect_in err.txt "setuparc: \"$(shown "$work/planted/sub/it $kind")\" $message"
  fi
  [[ ! -e planted.0 ]] || fail "a refused pack of a $kind left planted.0"
done <<ROWS
native file-link - is a link; links are followed only with --follow-links
all folder-link - is a link; links are followed only with --follow-links
native dangling-link - is a link; links are followed only with --follow-links
native fifo - is not a file or folder (a FIFO, socket or device)
native socket - is not a file or folder (a FIFO, socket or device)
native fifo --follow-links is not a file or folder (a FIFO, socket or device)
native fifo-link --follow-links is not a file or folder (a FIFO, socket or device)
native device-link --follow-links is not a file or folder (a FIFO, socket or device)
native dangling-link --follow-links is a link that leads nowhere
all loop-link --follow-links leads back to "$(shown "$work/planted")": the links make a loop
ROWS

# With --follow-links the files reached through links are packed under the
# links' names: the archive holds the tree as it reads through them.
plant file file-link
ln -s "$work/elsewhere" planted/folder
if run 0 pack --follow-links followed.0 planted && run 0 extract --full-path followed.0 followed; then
  if ((wine)); then extracted="followed/${work#/}/planted"; else extracted=followed/planted; fi
  diff -r planted "$extracted" >followed.diff || fail "followed links packed otherwise: $(cat followed.diff)"
  [[ -f $extracted/sub/file && -f $extracted/folder/deeper/e.txt ]] ||
    fail "files through links missing: $(cd followed && find . -type f)"
fi

# A link given as PATH is followed only with --follow-links, and packed under its name.
ln -s src/demo demo-link
run 1 pack linked.0 demo-link &&
  expect_in err.txt "\"$(shown "$work/demo-link")\" is a link; links are followed only"
[[ ! -e linked.0 ]] || fail "a refused pack of a linked PATH left linked.0"
if run 0 pack --follow-links linked.0 demo-link/ && run 0 list linked.0; then
  if ((wine)); then prefix="$(shown "$work")\\"; else prefix="C:\\"; fi
  expect_in out.txt "${prefix}demo-link\\large.txt"
  expect_in out.txt "${prefix}demo-link\\alt klasör\\iç içe\\ÇÜ.txt"
fi

# ---- the archive inside the folder it packs --------------------------------

# An earlier run left the archive and a volume in the folder packed: pack
# leaves out its own archive and volumes, however the archive's path is
# given, and keeps files that only look like them (other digits, another
# folder). WHERE OPTION ARCHIVE: packed with OPTION (- for none) into
# ARCHIVE; a Unix link to a folder is native only, as above.
mkdir -p self/sub
printf 'a\n' >self/a.txt
printf 'kept\n' >self/out.02
printf 'kept\n' >self/sub/out.0
printf 'kept\n' >self/sub/out.003
ln -s self self-link
self_names() {
  local rel
  for rel in self/a.txt self/out.02 self/sub/out.0 self/sub/out.003; do
    if ((wine)); then rel="Z:$work/$rel"; else rel="C:/$rel"; fi
    echo "${rel//\//\\}"
  done
}
while read -r where option archive; do
  [[ $where == native ]] && ((wine)) && continue
  [[ $option == - ]] && option=()
  printf 'old\n' >self/out.0
  printf 'old\n' >self/out.002
  if run 0 pack "${option[@]}" "$archive" self && run 0 list self/out.0; then
    diff <(self_names | LC_ALL=C sort) <(sed 's/^.*  //' out.txt | LC_ALL=C sort) >self.diff ||
      fail "pack into $archive with ${option[*]:-no option} stored (expected <, got >): $(cat self.diff)"
  fi
done <<ROWS
all - self/out.0
all --follow-links self/out.0
native - self-link/out.0
native --follow-links self-link/out.0
ROWS

# Modes: new files 0644 and folders 0755 less the umask; a replaced file keeps
# its mode without setuid and setgid. (Wine keeps its own modes.)
if ((!wine)); then
  old_umask=$(umask)
  umask 027
  run 0 extract --full-path arc/demo.0 masked
  umask "$old_umask"
  [[ $(stat -c %a "masked/demo/alt klasör") == 750 ]] ||
    fail "new folder has mode $(stat -c %a "masked/demo/alt klasör") under umask 027"
  [[ $(stat -c %a masked/demo/large.txt) == 640 ]] ||
    fail "new file has mode $(stat -c %a masked/demo/large.txt) under umask 027"
  mkdir suid-out
  printf 'old\n' >suid-out/c.txt
  chmod 6755 suid-out/c.txt
  run 0 extract one.0 suid-out
  [[ $(stat -c %a suid-out/c.txt) == 755 ]] ||
    fail "replaced file has mode $(stat -c %a suid-out/c.txt), setuid/setgid kept"
fi

# An empty DESTDIR would restore to the stored paths themselves.
find . | LC_ALL=C sort >before.txt
run 2 extract arc/demo.0 "" && expect_in err.txt "DESTDIR must not be empty"
find . | LC_ALL=C sort | grep -vx '\./\(before\|after\|out\|err\)\.\(txt\|raw\)' >after.txt
grep -vx '\./\(before\|after\|out\|err\)\.\(txt\|raw\)' before.txt | cmp -s - after.txt ||
  fail "extract with an empty DESTDIR wrote something"

# list shows control characters as <HH> and '<' as <3C>; backslashes stay.
LC_ALL=C raw_archive control.0 $'C:\\dir\\a\x1bb\nc.txt' 'C:\x<y.txt' $'C:\\C1\x81.txt'
if run 0 list control.0; then
  expect_in out.txt 'C:\dir\a<1B>b<0A>c.txt'
  expect_in out.txt 'C:\x<3C>y.txt'
  expect_in out.txt 'C:\C1<81>.txt'
  (($(wc -l <out.txt) == 3)) || fail "list printed $(wc -l <out.txt) lines for 3 names"
  ! grep -q $'\x1b' out.txt || fail "list printed a raw ESC"
fi

# Usage errors.
run 2 pack --bogus x.0 src && expect_in err.txt "unknown option '--bogus'"
run 2 extract --bogus arc/demo.0 out && expect_in err.txt "unknown option '--bogus'"
run 2 list --bogus && expect_in err.txt "Try 'setuparc list --help'"
run 2 test --bogus && expect_in err.txt "Try 'setuparc test --help'"
run 2 frobnicate && expect_in err.txt "unknown command 'frobnicate'"
run 2 pack --level fastest-ever x.0 src &&
  expect_in err.txt "--level takes none, fastest, default or max, not 'fastest-ever'"
for threads in 257 -1 two ''; do
  run 2 pack --threads "$threads" x.0 src && expect_in err.txt "--threads takes a number from 0"
done
[[ ! -e x.0 ]] || fail "a refused pack wrote x.0"

for command in pack list test extract; do
  run 0 "$command" --help && expect_in out.txt "Usage: setuparc $command"
done
run 0 --help && expect_in out.txt "Usage: setuparc COMMAND"

# Every command reads its options through one parser: one shape for each kind of
# mistake, each with the hint to that command's help.
# usage_error TEXT ARGS...: setuparc ARGS fails with usage error TEXT and writes nothing.
usage_error() {
  local text=$1
  shift
  local command=""
  case $1 in pack | list | test | extract | dist | verify) command=$1 ;; esac
  if run 2 "$@"; then
    expect_in err.txt "setuparc: $text"
    expect_in err.txt "Try 'setuparc ${command:+$command }--help'."
    [[ ! -s out.txt ]] || fail "setuparc $* printed on stdout: $(cat out.txt)"
  fi
}
usage_error "unknown option '--bogus'" pack --bogus x.0 src
usage_error "unknown option '-x'" extract -x arc/demo.0 out
usage_error "unknown option '--bogus'" list --bogus arc/demo.0
usage_error "unknown option '--bogus'" test --bogus=1 arc/demo.0
usage_error "unknown option '--bogus'" dist --bogus prog data out
usage_error "unknown option '--bogus'" verify --bogus dist
usage_error "unknown option '--bogus'" --bogus
usage_error "--mode needs a value" extract arc/demo.0 out --mode
usage_error "--title needs a value" pack x.0 src --title
usage_error "--name needs a value" dist prog data out --name
usage_error "--ca-file needs a value" verify dist --ca-file
usage_error "--full-path takes no value" extract --full-path=yes arc/demo.0 out
usage_error "--mode takes all, no-overwrite, newer, existing or existing-newer, not 'sideways'" \
  extract --mode sideways arc/demo.0 out
usage_error "--max-size takes a number of bytes from 1 to 2^62, not '0'" \
  extract --max-size=0 arc/demo.0 out
usage_error "--first-volume takes a number from 2 to 999, not '1'" pack --first-volume 1 x.0 src
usage_error "--volume-size takes a number of bytes up to 2147483647, not '2147483648'" \
  pack --volume-size 2147483648 x.0 src
usage_error "--threads takes a number from 0 (one per core) to 256, not '-1'" \
  dist --threads -1 prog data out
usage_error "--level takes none, fastest, default or max, not 'best'" dist --level best prog data out
usage_error "list takes ARCHIVE; ARCHIVE is missing" list
usage_error "test takes ARCHIVE; 'arc/demo.0' is one too many" test arc/demo.0 arc/demo.0
usage_error "extract takes ARCHIVE DESTDIR; DESTDIR is missing" extract arc/demo.0
usage_error "pack takes ARCHIVE PATH...; PATH is missing" pack x.0
usage_error "dist takes PROGRAM_DIR DATA_DIR OUTDIR; 'extra' is one too many" \
  dist prog data out extra
usage_error "verify takes DIST; 'extra' is one too many" verify dist extra
usage_error "unknown command 'frobnicate'" frobnicate
[[ ! -e x.0 && ! -e out ]] || fail "a refused command wrote x.0 or out"

# After "--" every argument is an operand, one named like an option too.
mkdir dashes
printf 'tire\n' >dashes/--level
if run 0 pack -- --title.0 dashes/--level; then
  run 2 list --title.0 && expect_in err.txt "unknown option '--title.0'"
  run 0 list -- --title.0 && expect_in out.txt "--level"
  if run 0 extract --mode all -- --title.0 --full-path; then
    cmp -s dashes/--level ./--full-path/--level || fail "extract -- did not restore --level"
  fi
else
  fail "pack -- did not pack an option-like name"
fi

# --version: the version of setup.exe's version record, and the block codec in use with its
# library's version (libdeflate natively, zlib in the Windows build).
if run 0 --version; then
  version=$(record_version)
  expect_in out.txt "setuparc $version (Zemrid-1 v2.0)"
  if ((wine)); then codec=zlib; else codec=libdeflate; fi
  grep -qE "^block codec: $codec [0-9]+\.[0-9]+" out.txt ||
    fail "--version names no $codec version: $(cat out.txt)"
fi
# It ends setuparc's own options; a command has no --version.
run 0 --version list && expect_in out.txt "setuparc $version"
usage_error "unknown option '--version'" list --version arc/demo.0

# Each command's help lists each of its options, within 80 columns.
check_help() {
  local command=$1 option
  shift
  run 0 "$command" --help || return
  for option in "$@" "-h, --help"; do
    grep -qE -- "^  $option( |\$)" out.txt || fail "$command --help does not list $option"
  done
  awk 'length > 80 { print; bad = 1 } END { exit bad }' out.txt >long.txt ||
    fail "$command --help has lines over 80 columns: $(cat long.txt)"
}
check_help pack --title --level --volume-size --first-volume --threads --follow-links
check_help extract --full-path --mode --threads --max-size
check_help list
check_help test
check_help dist --name --description --volume-size --level --threads --setup-exe --sign-pkcs12 \
  --sign-password-file --timestamp-url
check_help verify --ca-file --signer

finish "setuparc: all checks passed"
