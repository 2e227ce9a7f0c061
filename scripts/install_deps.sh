#!/usr/bin/env bash
# Installs the Debian packages a set of commands needs, and the locales the text foundation
# relies on. Does nothing when all of it is already there.
#
#   install_deps.sh            # everything: the build, the tests, the benchmarks, fuzzing
#   install_deps.sh program    # building the program and its libraries, and the demonstration
#   install_deps.sh window     # that, and the X tools of the window modes' demonstration
set -euo pipefail

# The program, its three libraries and the demonstration (scripts/run_installer.sh).
program=(
  build-essential cmake ninja-build ccache pkgconf
  # Boost: the headers and the compiled components the libraries link
  libboost-dev libboost-chrono-dev libboost-context-dev libboost-date-time-dev
  libboost-filesystem-dev libboost-iostreams-dev libboost-program-options-dev
  libboost-random-dev libboost-regex-dev libboost-thread-dev
  libcurl4-openssl-dev libssl-dev libengine-gost-openssl libbrotli-dev
  zlib1g-dev libminizip-dev libarchive-dev libgmp-dev rapidjson-dev
  # the trust rules read access ACLs through libacl
  libacl1-dev
  libimgui-dev libglfw3-dev libglew-dev libharfbuzz-dev libturbojpeg0-dev libpng-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxrandr-dev libwayland-dev libgl-dev
  fonts-dejavu-core fonts-inter fonts-material-design-icons-iconfont
  python3 openssl locales
  # tests/e2e/: private namespaces and mounts, the loopback interface, fetching over HTTPS,
  # building the demo packages (rpmbuild comes with rpm), folders delegated through ACLs
  rpm util-linux mount iproute2 procps curl ca-certificates acl
)

# The window modes' demonstration (scripts/show_window.sh) and the window tests: an X server
# of their own, finding and photographing the window (xdotool, xwininfo, xwd).
window=(xvfb xauth x11-apps x11-utils xdotool)

# What the tests, the benchmarks and fuzzing need beyond both.
tests=(
  # working in the repository
  git
  libgtest-dev libgmock-dev libbenchmark-dev
  # headers of the HTTP/2 library libcurl is built with (nothing links it directly)
  libnghttp2-dev
  # the benchmarks' yardsticks
  nlohmann-json3-dev libfmt-dev libspdlog-dev
  # 7z makes the Deflate64 archives of the archive tests
  p7zip-full
  # the FTP client's tests: a local FTP and FTPS server
  python3-pyftpdlib python3-openssl
  # the HTTP/2 test server of the transfer engine's tests
  nghttp2-server
  # a server that sends packages compressed, kept so and as it sends them (HTTP/2 over TLS,
  # gzip and br): the transfer engine's tests and the HTTP client's benchmark
  nginx libnginx-mod-http-brotli-filter libnginx-mod-http-brotli-static
  # rpm's Russian messages: the rpm tests check that rpm's verdicts do not depend on the
  # user's language
  rpm-i18n
  # the libraries' guide's memory check of a library program (docs/libraries.md)
  valgrind
  # scripts/fuzz.sh: Clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

usage="usage: install_deps.sh [program|window|all]"
[ $# -le 1 ] || { echo "install_deps: one set, not $#; $usage" >&2; exit 2; }
case "${1:-all}" in
  program) packages=("${program[@]}") ;;
  window) packages=("${program[@]}" "${window[@]}") ;;
  all) packages=("${program[@]}" "${window[@]}" "${tests[@]}") ;;
  *) echo "install_deps: unknown set '$1'; $usage" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "install_deps: installing ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Case mapping and the Russian std::locale need these two locales.
need_locales=()
locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || need_locales+=("ru_RU.UTF-8")
locale -a 2>/dev/null | grep -qix 'en_US.utf8' || need_locales+=("en_US.UTF-8")
if [ ${#need_locales[@]} -gt 0 ]; then
  for l in "${need_locales[@]}"; do
    grep -q "^${l} UTF-8" /etc/locale.gen 2>/dev/null ||
      echo "${l} UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  done
  as_root locale-gen
fi
