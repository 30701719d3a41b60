#!/usr/bin/env bash
# Builds the project and runs the demo: packs a small folder with Turkish file names into
# a setup archive, lists it and extracts it again.
#
# Once the setup window exists, this will also build the windows preset and run setup.exe
# on the demo distribution under Wine (on $DISPLAY, or on Xvfb with screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

bash scripts/install-deps.sh
cmake --preset linux
cmake --build --preset linux -j 2

setuparc=$PWD/build/linux/tools/setuparc/setuparc
if [[ ! -x $setuparc ]]; then
  echo "demo.sh: $setuparc was not built (is tools/setuparc in place?)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zemrid-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every name here has a Windows-1254 form, as names in an archive must.
src=$work/kaynak
mkdir -p "$src/Belgeler/Özel Notlar"
printf 'Gökyüzü masmavi,\ndeniz çarşaf gibi.\n' >"$src/şiir ğ.txt"
printf 'Zemrid-1 kurulum tanıtımı\n' >"$src/BENİOKU.txt"
printf 'İçindekiler: ağaç, ılık, üzüm, çiçek\n' >"$src/Belgeler/İçindekiler.txt"
printf 'Şubat toplantısı: Çarşamba 10:00\n' >"$src/Belgeler/Özel Notlar/Ağustos ılık.txt"

archive=$work/dagitim/setup.0
dest=$work/cikti
mkdir -p "$(dirname "$archive")" "$dest"

echo "== setuparc pack"
"$setuparc" pack --title "Zemrid-1 demo" "$archive" "$src"
echo "== setuparc list"
"$setuparc" list "$archive"
echo "== setuparc extract --full-path"
"$setuparc" extract --full-path "$archive" "$dest"

echo "== extracted files"
(cd "$dest" && find . -type f | LC_ALL=C sort | while IFS= read -r file; do
  printf '%s\n' "$file"
  sed 's/^/    /' "$file"
done)
