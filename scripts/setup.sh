# Shared by scripts/run, scripts/test and scripts/fuzz: installs the Debian packages that are
# missing, then configures and builds into build/ (and, for the tests, a sanitized build into
# build-sanitize/). Sourced, not run.

MXQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MXQ_BUILD="$MXQ_ROOT/build"
MXQ_SANITIZE_BUILD="$MXQ_ROOT/build-sanitize"

# What building, running, testing and measuring need.
MXQ_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libxcb-randr0-dev libxcb-screensaver0-dev libxcb-sync-dev libxcb-dpms0-dev libxcb-xkb-dev libxkbcommon-x11-dev libsystemd-dev libx11-dev libxdamage-dev libxfixes-dev libxres-dev libxcb-composite0-dev
  fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format clang-tidy libclang-rt-dev llvm
  desktop-file-utils appstream libxml2-utils man-db file lintian dpkg-dev
  xvfb openbox xfwm4 tint2 xdotool x11-utils x11-xserver-utils x11-xkb-utils procps util-linux strace python3
  xscreensaver xscreensaver-data-extra xsecurelock mate-screensaver dbus-daemon dconf-service xss-lock i3lock
  libwayland-dev wayland-protocols plasma-wayland-protocols libwayland-bin libxkbcommon-dev qt6-wayland sway swayidle swaylock grim wtype
  weston kwin-wayland
  mutter gnome-shell python3-gi libglib2.0-bin
)

mxq_install_packages() {
  local missing=() package
  for package in "${MXQ_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

mxq_build() {
  cmake -S "$MXQ_ROOT" -B "$MXQ_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$MXQ_BUILD" --parallel "$(nproc)"
}

# Everything again with clang under AddressSanitizer and UndefinedBehaviorSanitizer, with the
# libFuzzer targets.
mxq_build_sanitized() {
  CC=clang CXX=clang++ cmake -S "$MXQ_ROOT" -B "$MXQ_SANITIZE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMXQ_SANITIZE=ON -DMXQ_FUZZ=ON >/dev/null
  cmake --build "$MXQ_SANITIZE_BUILD" --parallel "$(nproc)"
}

# How the sanitizers report: any report fails the program that made it; leaks of the libraries
# below us are suppressed one by one, each with its reason, in tests/sanitizers/lsan.supp.
mxq_sanitizer_environment() {
  # Full stacks on every allocation: a leak is told from its callers, also through libraries
  # built without frame pointers (libwayland-client).
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:fast_unwind_on_malloc=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$MXQ_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
}

mxq_setup() {
  mxq_install_packages && mxq_build
}
