#!/usr/bin/env bash
# Tests the Windows build under Wine (the packages are built first when missing):
#   1. the core test suites, cross-compiled, through ctest with Wine as the emulator;
#   2. qhfb.exe divides a generated task with three seeds and gives every student the same class
#      as the Linux qhfb on a copy of the same file;
#   3. qinghe-fenban.exe --screenshots under Wine and Xvfb: win-welcome.png and win-main.png;
#   4. the setup program installs silently (/S), the installed program starts, the uninstaller
#      removes the program and leaves a task file alone.
# Usage: scripts/test-windows.sh [--ci] [SCREENSHOT_FOLDER]   (default build-win64/screenshots)
#   --ci  what CI runs: nothing without the dependency cache (its build takes hours), nothing when the
#         sources, build files and these scripts are as at the last green run on this machine
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
CACHE="${QHFB_WIN_CACHE:-$HOME/.cache/qinghe-fenban/win64}"
ci=0
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
fi
green_stamp="$CACHE/tests-green"
inputs_id() {
  git -C "$root" ls-tree -r HEAD src tests cmake CMakeLists.txt scripts/build-windows.sh scripts/test-windows.sh \
    scripts/windows packaging/windows packaging/icons 2>/dev/null | sha256sum | cut -d' ' -f1
}
if [ $ci = 1 ]; then
  if [ ! -f "$CACHE/stamps/all" ]; then
    echo "Windows build skipped: no dependency cache"
    exit 0
  fi
  if [ -z "$(git -C "$root" status --porcelain -- src tests cmake CMakeLists.txt scripts packaging 2>/dev/null)" ] \
     && [ -f "$green_stamp" ] && [ "$(cat "$green_stamp")" = "$(inputs_id)" ]; then
    echo "Windows build skipped: sources and scripts unchanged since the last green Windows run ($green_stamp)"
    exit 0
  fi
fi
BUILD="${QHFB_WIN_BUILD:-$root/build-win64}"
SHOTS="$(mkdir -p "${1:-$BUILD/screenshots}" && cd "${1:-$BUILD/screenshots}" && pwd)"
DISPLAY_NUMBER="${QHFB_WIN_DISPLAY:-75}"
export QHFB_WIN_PREFIX="$CACHE/prefix"
export WINEPREFIX="${WINEPREFIX:-$CACHE/wineprefix}"
wine_run="$here/windows/wine-run.sh"

say() { echo "test-windows: $*"; }
fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}

"$here/build-windows.sh" all
bash "$root/scripts/install-deps.sh" >/dev/null
version="$(sed -n 's/^project(qinghe_fenban VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A Wine prefix of its own, made once; Windows' Chinese UI fonts stand for the host's WenQuanYi
# Micro Hei there (a real Windows has them).
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "making the Wine prefix $WINEPREFIX"
  "$wine_run" wineboot --init >/dev/null 2>&1 || true
fi
for family in "Microsoft YaHei" "SimSun"; do
  "$wine_run" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /t REG_SZ \
    /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done

passed=0
step() {
  passed=$((passed + 1))
  say "ok: $*"
}

# 1. The core suites.
SECONDS=0
ctest --test-dir "$BUILD" --output-on-failure --timeout 1800 || fail "core suites under Wine"
step "core suites under Wine ($SECONDS s)"

# 2. The same classes as the Linux qhfb.
linux_build="$root/build"
[ -f "$linux_build/build.ninja" ] || cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" --target qhfb >/dev/null
qhfb_linux="$linux_build/src/cli/qhfb"
qhfb_win="$BUILD/src/cli/qhfb.exe"
sheet_tool="$root/tests/exchange/tools/write_sheet.js"
export NODE_PATH="$root/scripts/node/node_modules"
python3 - "$work" <<'EOF'
import json, random, sys
work = sys.argv[1]
classes = [[1, 1, "年级"], [1, 2, "班级"], [1, 3, "人数"]]
r = 2
for grade, n in (("初一", 6), ("初二", 5)):
    for k in range(1, n + 1):
        classes += [[r, 1, grade], [r, 2, f"{k}班"], [r, 3, ""]]
        r += 1
rng = random.Random(25)
family = "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜"
students = [[1, c + 1, t] for c, t in enumerate(["姓名", "年级", "性别", "语文", "数学", "英语", "生源"])]
for i in range(500):
    row = i + 2
    students += [[row, 1, family[i % len(family)] + f"同学{i}"],
                 [row, 2, "初一" if i < 300 else "初二"],
                 [row, 3, rng.choice(["男", "女"])],
                 [row, 4, rng.randint(40, 120)],
                 [row, 5, round(rng.uniform(30, 150), 1)],
                 [row, 6, rng.randint(20, 100)],
                 [row, 7, rng.choice(["城区", "乡镇", "外地"])]]
json.dump(classes, open(f"{work}/classes.json", "w"))
json.dump(students, open(f"{work}/students.json", "w"))
EOF
node "$sheet_tool" "$work/classes.xlsx" xlsx false <"$work/classes.json"
node "$sheet_tool" "$work/students.xlsx" xlsx false <"$work/students.json"
"$qhfb_linux" new "$work/task.qhfb" >/dev/null
"$qhfb_linux" import-classes "$work/task.qhfb" "$work/classes.xlsx" >/dev/null
"$qhfb_linux" import-students "$work/task.qhfb" "$work/students.xlsx" >/dev/null
# stuId and banId of every student, read from a copy whose header is the database's again.
classes_of() {
  python3 - "$1" <<'EOF'
import os, shutil, sqlite3, sys, tempfile
with tempfile.TemporaryDirectory() as folder:
    copy = os.path.join(folder, "copy.db")
    shutil.copy(sys.argv[1], copy)
    with open(copy, "r+b") as f:
        f.write(b"SQLite format 3\0")
    db = sqlite3.connect(copy)
    for stu, ban in db.execute("select stuId, banId from stu order by stuId"):
        print(stu, ban)
    db.close()
EOF
}
for seed in 7 2025 90210; do
  cp "$work/task.qhfb" "$work/linux-$seed.qhfb"
  cp "$work/task.qhfb" "$work/win-$seed.qhfb"
  "$qhfb_linux" divide "$work/linux-$seed.qhfb" --seed "$seed" --deep >"$work/linux-$seed.txt"
  "$wine_run" "$qhfb_win" divide "$work/win-$seed.qhfb" --seed "$seed" --deep >"$work/win-$seed.txt"
  classes_of "$work/linux-$seed.qhfb" >"$work/linux-$seed.classes"
  classes_of "$work/win-$seed.qhfb" >"$work/win-$seed.classes"
  [ "$(wc -l <"$work/linux-$seed.classes")" -eq 500 ] || fail "seed $seed: not 500 students"
  grep -qv ' 0$' "$work/linux-$seed.classes" || fail "seed $seed: nobody divided"
  cmp -s "$work/linux-$seed.classes" "$work/win-$seed.classes" \
    || { diff "$work/linux-$seed.classes" "$work/win-$seed.classes" | head >&2; fail "seed $seed: other classes on Windows"; }
  step "seed $seed: every student in the same class on Windows and Linux"
done

# 3. Screenshots through Wine's own windows on Xvfb.
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
mkdir -p "$work/shots"
DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=windows "$wine_run" "$BUILD/src/app/qinghe-fenban.exe" \
  --screenshots "$work/shots" >/dev/null || fail "qinghe-fenban.exe --screenshots"
cp "$work/shots/01-welcome.png" "$SHOTS/win-welcome.png"
cp "$work/shots/03-main-school-select.png" "$SHOTS/win-main.png"
step "screenshots $SHOTS/win-welcome.png, $SHOTS/win-main.png"

# 4. The setup program, silently; the installed program starts; the uninstaller keeps task files.
setup="$BUILD/qinghe-fenban-$version-setup.exe"
"$wine_run" "$setup" /S || fail "silent install"
installed="$WINEPREFIX/drive_c/Program Files/青禾分班"
for f in qinghe-fenban.exe qhfb.exe Qt6Core.dll platforms/qwindows.dll translations/qtbase_zh_CN.qm uninstall.exe; do
  [ -f "$installed/$f" ] || fail "not installed: $f"
done
"$wine_run" reg query 'HKLM\Software\Classes\.qhfb' >/dev/null 2>&1 || fail "no .qhfb association"
mkdir -p "$work/installed-shots"
# As from the Start menu: no Qt settings in the environment.
DISPLAY=":$DISPLAY_NUMBER" env -u QT_QPA_PLATFORM "$wine_run" "C:\\Program Files\\青禾分班\\qinghe-fenban.exe" \
  --screenshots "$work/installed-shots" >/dev/null || fail "the installed program"
[ -f "$work/installed-shots/01-welcome.png" ] || fail "the installed program showed no welcome window"
step "silent install; the installed program starts"
cp "$work/task.qhfb" "$installed/我的分班.qhfb"
# The uninstaller runs a copy of itself from the temporary folder and returns at once (Wine quotes
# the argument that would keep it in place, `_?=`, because the folder's name holds a space): the
# check waits until every program of the Wine prefix has ended.
"$wine_run" "$installed/uninstall.exe" /S || fail "silent uninstall"
wineserver -w
[ -f "$installed/我的分班.qhfb" ] || fail "the uninstaller removed a task file"
[ ! -e "$installed/qinghe-fenban.exe" ] || fail "the uninstaller left the program"
rm -rf "$installed"
step "uninstall removes the program and leaves task files"

echo "test-windows: $passed passed, 0 failed"
if [ -z "$(git -C "$root" status --porcelain -- src tests cmake CMakeLists.txt scripts packaging 2>/dev/null)" ]; then
  inputs_id >"$green_stamp"
fi
