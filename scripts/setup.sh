# Shared by scripts/run and scripts/test: installs the Debian packages that are missing, then
# configures and builds into build/. Sourced, not run.

MXQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MXQ_BUILD="$MXQ_ROOT/build"

# What building, running, testing and measuring need.
MXQ_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libxcb-shm0-dev libx11-dev libxdamage-dev libxfixes-dev
  fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox xdotool x11-utils python3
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
  cmake --build "$MXQ_BUILD" --parallel "$(nproc)" -- --no-print-directory
}

mxq_setup() {
  mxq_install_packages && mxq_build
}
