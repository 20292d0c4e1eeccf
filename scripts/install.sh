#!/usr/bin/env bash
# Installs Wyndlark for the current user:
#   - the application bundle at its standard location, $WYNDLARK_HOME/Wyndlark.app when
#     WYNDLARK_HOME is set, else ~/Applications/Wyndlark.app, signed (simulated signature);
#   - the sudoers rule /etc/sudoers.d/wyndlark of the simulated machine (WYNDLARK_PLATFORM_ROOT,
#     else the build's own), which lets this user run exactly the four pmset commands that change
#     sleep and Low Power Mode without a password, and nothing else.
# Builds first when there is no build yet.
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: scripts/install.sh [--preset release|dev | --build-dir DIR]
  Takes the build from DIR (or WYNDLARK_BUILD_DIR), or from build/<preset>; without either, from
  build/release or else build/dev, whichever holds a build, and builds the release preset when
  neither does.
USAGE
}

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${WYNDLARK_BUILD_DIR:-}"
preset=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
        --build-dir=*) build_dir="${1#*=}"; shift ;;
        --preset) preset="${2:?--preset needs a name}"; shift 2 ;;
        --preset=*) preset="${1#*=}"; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "install.sh: unknown argument $1" >&2; usage >&2; exit 64 ;;
    esac
done
case "$preset" in
    "" | release | dev) ;;
    *) echo "install.sh: the preset is release or dev, not $preset" >&2; exit 64 ;;
esac

is_built() {
    [ -x "$1/Wyndlark.app/Contents/MacOS/Wyndlark" ] &&
        [ -x "$1/Wyndlark.app/Contents/MacOS/WyndlarkHelper" ] &&
        [ -x "$1/bin/stand-ins/usr/bin/codesign" ] &&
        [ -x "$1/bin/wyndlark-sim" ]
}

build_preset() {
    echo "install.sh: building the $1 preset"
    (cd "$source_dir" && cmake --preset "$1" && cmake --build --preset "$1")
}

if [ -n "$build_dir" ]; then
    build_dir="$(cd "$build_dir" 2>/dev/null && pwd)" ||
        { echo "install.sh: no build folder $build_dir" >&2; exit 1; }
    if ! is_built "$build_dir"; then
        cmake --build "$build_dir"
    fi
elif [ -n "$preset" ]; then
    build_dir="$source_dir/build/$preset"
    is_built "$build_dir" || build_preset "$preset"
elif is_built "$source_dir/build/release"; then
    build_dir="$source_dir/build/release"
elif is_built "$source_dir/build/dev"; then
    build_dir="$source_dir/build/dev"
else
    build_dir="$source_dir/build/release"
    build_preset release
fi
is_built "$build_dir" || { echo "install.sh: $build_dir holds no complete build" >&2; exit 1; }

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"
}
bundle_id="$(cache_value WYNDLARK_BUNDLE_IDENTIFIER)"
team_id="$(cache_value WYNDLARK_TEAM_IDENTIFIER)"
if [ -z "$bundle_id" ] || [ -z "$team_id" ]; then
    echo "install.sh: $build_dir/CMakeCache.txt names no bundle or team identifier" >&2
    exit 1
fi

# The bundle: copied beside its place, signed there, then moved in, so that an interrupted
# install never leaves a half-copied bundle where the system looks for it.
if [ -n "${WYNDLARK_HOME:-}" ]; then
    mkdir -p "$WYNDLARK_HOME"
    destination="$(cd "$WYNDLARK_HOME" && pwd)/Wyndlark.app"
else
    mkdir -p "$HOME/Applications"
    destination="$HOME/Applications/Wyndlark.app"
fi
staged="$destination.installing.$$"
trap 'rm -rf "$staged"' EXIT
rm -rf "$staged"
cp -R "$build_dir/Wyndlark.app" "$staged"
codesign="$build_dir/bin/stand-ins/usr/bin/codesign"
identity="Developer ID Application: Wyndlark ($team_id)"
"$codesign" --force --sign "$identity" --identifier "$bundle_id.helper" \
    "$staged/Contents/MacOS/WyndlarkHelper"
"$codesign" --force --sign "$identity" "$staged"
rm -rf "$destination"
mv "$staged" "$destination"
echo "installed $destination"

# The sudoers rule, in the simulated machine only.
platform_root="${WYNDLARK_PLATFORM_ROOT:-$build_dir/platform}"
if [ ! -d "$platform_root/sim" ]; then
    WYNDLARK_PLATFORM_ROOT="$platform_root" "$build_dir/bin/wyndlark-sim" init >/dev/null
fi
user="${SUDO_USER:-$(id -un)}"
# The name goes into the rule as it is: anything but a plain user name could widen it.
if ! [[ "$user" =~ ^[A-Za-z_][A-Za-z0-9_.-]*$ ]]; then
    echo "install.sh: $user is not a user name a sudoers rule can hold" >&2
    exit 1
fi
rules="$platform_root/etc/sudoers.d"
mkdir -p "$rules"
rule_file="$(mktemp "$rules/.wyndlark.XXXXXX")"
trap 'rm -rf "$staged" "$rule_file"' EXIT
cat >"$rule_file" <<RULE
# Installed by Wyndlark's scripts/install.sh: lets $user disable and re-enable sleep and switch
# Low Power Mode on battery without a password, with exactly these pmset commands.
$user ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0, /usr/bin/pmset -b lowpowermode 1, /usr/bin/pmset -b lowpowermode 0
RULE
chmod 0440 "$rule_file"
mv -f "$rule_file" "$rules/wyndlark"
echo "installed $rules/wyndlark"
