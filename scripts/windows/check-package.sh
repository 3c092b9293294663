#!/usr/bin/env bash
# Checks the installer of scripts/windows/package.sh under Wine, in a prefix of its own: a silent
# per-user install, the installed vaultrix-cli.exe decrypting a known-answer vector byte-exact
# with a pair it stores in the registry, the installed vaultrix.exe starting on Xvfb with no
# missing DLL and no QML import error, and a silent uninstall that removes the program files and
# keeps the key store. The programs find nothing but what was installed: no WINEPATH.
set -euo pipefail
vaultrix_root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$vaultrix_root"
build_dir=$(readlink -f "${VAULTRIX_WINDOWS_BUILD_DIR:-build-windows}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
setup="$build_dir/Vaultrix-$version-windows-x86_64-setup.exe"
zip="$build_dir/Vaultrix-$version-windows-x86_64.zip"
dist="$build_dir/dist/Vaultrix-$version"
[ -f "$setup" ] && [ -f "$zip" ] || { echo "Run scripts/windows/package.sh first" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-wincheck.XXXXXX")
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$HOME"
bash tests/windows/wine-prefix.sh "$WINEPREFIX"
user=$(basename "$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n 1)")
profile="$WINEPREFIX/drive_c/users/$user"
installed="$profile/AppData/Local/Programs/Vaultrix"

file "$dist/vaultrix.exe" | grep -q 'PE32+ executable (GUI) x86-64' || fail "vaultrix.exe is no windowed PE32+ x86-64 program"
file "$dist/vaultrix-cli.exe" | grep -q 'PE32+ executable (console) x86-64' || fail "vaultrix-cli.exe is no console PE32+ x86-64 program"
pass "both programs are PE32+ x86-64 (windowed, console)"
diff <(cd "$dist/.." && find "Vaultrix-$version" -type f | sort) <(unzip -Z1 "$zip" | grep -v '/$' | sort) \
    || fail "the zip does not hold exactly the deployed folder"
pass "the zip holds the deployed folder"
[ -f "$dist/translations/qtbase_ja.qm" ] && grep -qx 'Translations=translations' <(tr -d '\r' <"$dist/qt.conf") \
    || fail "Qt's Japanese catalogue is not deployed where qt.conf points Qt"
pass "Qt's Japanese catalogue is in translations/, which qt.conf names"

# Silent install.
wine "$setup" /S
wineserver -w
[ -f "$installed/vaultrix.exe" ] && [ -f "$installed/vaultrix-cli.exe" ] && [ -f "$installed/Uninstall.exe" ] \
    || fail "the silent install put no programs in $installed"
diff <(cd "$dist" && find . -type f | sort) <(cd "$installed" && find . -type f ! -name Uninstall.exe | sort) \
    || fail "the installed files differ from the deployed folder"
[ -f "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vaultrix.lnk" ] \
    || fail "no Start-menu entry \"Vaultrix\""
pass "silent per-user install into %LOCALAPPDATA%\\Programs\\Vaultrix with a Start-menu entry"

# The installed command line stores the vectors' key pair and decrypts one vector byte-exact.
cli='C:\users\'"$user"'\AppData\Local\Programs\Vaultrix\vaultrix-cli.exe'
mkdir -p "$work/card" "$work/out"
cat tests/media/vectors/a.head tests/media/vectors/a.trailer >"$work/card/IMG_0001.JP_"
# The vectors' pass phrase breaks the password rule: the pair is stored under a new password.
printf 'known answers, not a secret\nVectors2024\nVectors2024\n' | wine "$cli" import tests/media/vectors/testkey.pem --name vectors >"$work/log" 2>&1 \
    || { cat "$work/log"; fail "the installed vaultrix-cli.exe could not import the vectors' key"; }
# A second process: the pair comes back from the registry.
wine "$cli" keys >"$work/keys" 2>&1 || { cat "$work/keys"; fail "vaultrix-cli.exe keys"; }
tr -d '\r' <"$work/keys" | grep -q ' vectors$' || { cat "$work/keys"; fail "the stored pair is not listed by a new process"; }
printf 'Vectors2024\n' | wine "$cli" decrypt --out "$work/out" "$work/card/IMG_0001.JP_" >"$work/log" 2>&1 \
    || { cat "$work/log"; fail "the installed vaultrix-cli.exe could not decrypt the vector"; }
expected=$(awk '$1 == "body-0" { print $4 }' tests/media/vectors/vectors.txt)
[ "$(sha256sum <"$work/out/IMG_0001.JPG" | cut -d' ' -f1)" = "$expected" ] || fail "the decrypted vector differs"
pass "the installed vaultrix-cli.exe decrypts the vector body-0 byte-exact"

# The installed desktop program starts on Xvfb with the windows platform plugin and shows its
# window; Wine's loader errors and Qt's messages go to the log.
wine reg add 'HKCU\Environment' /v QT_QUICK_BACKEND /d software /f >/dev/null
wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null
wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d windows /f >/dev/null
app='C:\users\'"$user"'\AppData\Local\Programs\Vaultrix\vaultrix.exe'
# The prefix's server is restarted under the X display: Wine binds a server to the display it
# started with.
wineserver -k || true
wineserver -w
WINEDEBUG=err+module,-all bash tests/xvfb.sh bash -c '
    wine "$1" >"$2/app.log" 2>&1 &
    for _ in $(seq 60); do
        sleep 1
        if xwininfo -root -tree 2>/dev/null | grep -q "648x432"; then
            xwininfo -root -tree | grep "648x432" >"$2/window"
            break
        fi
    done
    wineserver -k' _ "$app" "$work" || true
if grep -E 'err:module|not installed|module ".*" is not|Could not find the Qt platform plugin|Failed to load' "$work/app.log"; then
    fail "vaultrix.exe met a missing DLL, plugin or QML module"
fi
[ -s "$work/window" ] || { cat "$work/app.log"; fail "vaultrix.exe showed no 648x432 window"; }
pass "the installed vaultrix.exe shows its 648x432 window: $(sed 's/^ *//' "$work/window")"

# Silent uninstall: the program goes, the key store stays.
wine "$installed/Uninstall.exe" /S
wineserver -w
sleep 2
wineserver -w
[ ! -e "$installed" ] || { find "$installed"; fail "the uninstaller left program files"; }
[ ! -e "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vaultrix.lnk" ] || fail "the Start-menu entry is left"
wine reg query 'HKCU\Software\VELD\Vaultrix\Keypairs\1' >"$work/store" 2>&1 || true
grep -q vectors "$work/store" || { cat "$work/store"; fail "uninstalling lost the key store"; }
pass "the silent uninstall removes the program files and keeps the key store"
