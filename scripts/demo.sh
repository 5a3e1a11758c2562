#!/usr/bin/env bash
# The main job on the built-in sample: builds the patcher, makes a sample GUI texture archive and a folder of
# font textures, folds the fonts into the archive, and lists the archive before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake --preset native >/dev/null
cmake --build --preset native --target pakmendi erflist make_sample >/dev/null

demo=build/demo
rm -rf "$demo"
build/native/make_sample "$demo"
cd "$demo"
echo "== Before: the sample archive and its font folder"
../native/erflist qelt_tex_gui.erf
ls fonts
echo
echo "== pakmendi /p qelt_tex_gui.erf fonts"
status=0
../native/pakmendi /p qelt_tex_gui.erf fonts || status=$?
echo "(exit status $status)"
echo
echo "== After: the font entries point at the appended bytes"
../native/erflist qelt_tex_gui.erf
exit "$status"
