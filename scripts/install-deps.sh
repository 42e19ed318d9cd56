#!/usr/bin/env bash
# Installs what building, running and testing veltrin need on Debian 12: the Debian
# packages (only those missing) and the page's npm packages (when the lock file changed).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev nlohmann-json3-dev libbrotli-dev libx11-dev
  libgtest-dev googletest
  clang libclang-rt-14-dev
  libicu-dev
  pandoc
  poppler-utils unzip
  xvfb xauth dbus-x11 webkit2gtk-driver xdotool imagemagick x11-utils
  librsvg2-bin dpkg-dev fakeroot file desktop-file-utils appstream lintian xdg-utils
  g++-mingw-w64-x86-64-posix wine wine64 nsis
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

# Spell checking: the American English dictionary (the editor's fallback language), and the
# dictionary of the machine's language (LC_ALL, LC_MESSAGES or LANG) when Debian has one.
packages+=(hunspell-en-us)
locale_name=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
locale_name=${locale_name%%[.@]*}
if [[ $locale_name =~ ^([a-z]{2,3})(_([A-Z]{2}))?$ ]]; then
  language=${BASH_REMATCH[1]}
  territory=${BASH_REMATCH[3],,}
  candidates=("hunspell-$language")
  [[ -n $territory ]] && candidates=("hunspell-$language-$territory" "${candidates[@]}")
  for candidate in "${candidates[@]}"; do
    if apt-cache show "$candidate" >/dev/null 2>&1; then
      [[ $candidate == hunspell-en-us ]] || packages+=("$candidate")
      break
    fi
  done
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows build's Brotli decoder comes from Debian's source package, fetched once into
# build/cache (never committed). apt-get source needs a deb-src entry for the release: when
# there is none, one is added for each entry that serves the release's binary packages, from
# the same archive (scripts/apt-source-entries.sh).
brotli_cache=build/cache/brotli
if [[ ! -f $brotli_cache/src/c/dec/decode.c ]]; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  rm -rf "$brotli_cache" && mkdir -p "$brotli_cache"
  fetch_brotli() { (cd "$brotli_cache" && apt-get source --download-only brotli); }
  if ! fetch_brotli; then
    entries=$(bash scripts/apt-source-entries.sh)
    if [[ -z $entries ]]; then
      echo "No apt entry serves this release's packages to take a deb-src entry from;" \
        "add a deb-src entry for the release and run this again." >&2
      exit 1
    fi
    printf '%s\n' "$entries" |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/veltrin-deb-src.sources >/dev/null
    "${sudo_cmd[@]}" apt-get update -q
    fetch_brotli
  fi
  (cd "$brotli_cache" && dpkg-source -x brotli_*.dsc src)
fi

# npm ci only when the installed tree is older than the lock file.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
