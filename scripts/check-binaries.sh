#!/usr/bin/env bash
# Fails when a built program lacks a hardening flag (see cmake/ZemridHardening.cmake).
#
#   check-binaries.sh FILE...
#
# ELF programs (Linux): PIE, BIND_NOW, GNU_RELRO, the stack protector and fortified calls.
# PE programs (Windows): ASLR with high entropy and a .reloc section, DEP, the stack
# protector, and only KnownDLLs imported: Windows takes those from System32 whatever the
# search order, while any other DLL could be taken from the program's own folder.
set -euo pipefail

# Windows' KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs),
# lower case. ntdll and kernelbase are loaded from System32 by the loader itself.
known_dlls=" advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll
  gdiplus.dll imagehlp.dll imm32.dll kernel32.dll kernelbase.dll msctf.dll msvcrt.dll
  normaliz.dll nsi.dll ntdll.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll
  setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll "
known_dlls=$(echo $known_dlls)  # one space between names
known_dlls=" $known_dlls "

failures=0
fail() {
  echo "check-binaries: $1: $2" >&2
  failures=$((failures + 1))
}

objdump_pe() {
  local tool
  for tool in x86_64-w64-mingw32-objdump objdump; do
    if command -v "$tool" >/dev/null; then
      "$tool" "$@"
      return
    fi
  done
  echo "check-binaries: no objdump for PE files (binutils-mingw-w64-x86-64)" >&2
  exit 2
}

check_elf() {
  local file=$1 header dynamic segments symbols
  header=$(readelf -hW "$file")
  dynamic=$(readelf -dW "$file")
  segments=$(readelf -lW "$file")
  symbols=$(readelf --dyn-syms -W "$file")
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || fail "$file" "not position-independent (type is not DYN)"
  grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "$file" "not a PIE (no PIE in FLAGS_1)"
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" ||
    fail "$file" "no BIND_NOW: relocations are not all done at start (-z now)"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$file" "no GNU_RELRO segment (-z relro)"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$file" "no stack protector (__stack_chk_fail)"
  grep -Eq '__[a-z0-9_]+_chk(@|[[:space:]]|$)' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
    fail "$file" "no fortified calls (*_chk): built without _FORTIFY_SOURCE?"
}

# The 16-bit little-endian value at a virtual address of a PE image, read from its sections.
pe_word_at() {
  local file=$1 address=$2
  objdump_pe -s --start-address="$address" --stop-address="$((address + 2))" "$file" |
    awk '/^ [0-9a-f]+ / { print $2; exit }' |
    sed -E 's/^(..)(..).*/\2\1/'
}

check_pe() {
  local file=$1 headers characteristic dll base load_config rva size flags
  headers=$(objdump_pe -p "$file")
  for characteristic in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -Eq "^[[:space:]]+$characteristic\$" <<<"$headers" ||
      fail "$file" "DllCharacteristics lack $characteristic"
  done
  # Without relocations Windows cannot move the image, whatever DYNAMIC_BASE says.
  grep -Eq 'Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$headers" ||
    fail "$file" "no base relocations (.reloc): ASLR cannot move it"
  # Not grep -q: with pipefail, objdump killed by SIGPIPE would read as "missing".
  objdump_pe -t "$file" | grep '__stack_chk_fail' >/dev/null ||
    fail "$file" "no stack protector (__stack_chk_fail)"
  while read -r dll; do
    dll=${dll,,}
    [[ $known_dlls == *" $dll "* ]] ||
      fail "$file" "imports $dll, which is no KnownDLL: Windows may load it from the program's folder"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
}

[[ $# -gt 0 ]] || { echo "usage: check-binaries.sh FILE..." >&2; exit 2; }
for file in "$@"; do
  [[ -f $file ]] || { fail "$file" "missing"; continue; }
  case $(head -c 4 "$file" | od -An -c | tr -d ' ') in
    177ELF) check_elf "$file" ;;
    MZ*) check_pe "$file" ;;
    *) fail "$file" "neither an ELF nor a PE file" ;;
  esac
done

if [[ $failures -gt 0 ]]; then
  echo "check-binaries: $failures problem(s)" >&2
  exit 1
fi
echo "check-binaries: $# file(s) hardened: $*"
