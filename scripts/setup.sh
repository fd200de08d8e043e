#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: a package already present is not touched (no upgrade of the image's PostgreSQL).
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-translations-l10n
  libqscintilla2-qt6-dev
  libpq-dev
  libxlsxwriter-dev libminizip-dev
  googletest libgtest-dev libgmock-dev
  postgresql-15 postgresql-contrib postgresql-15-pldebugger postgresql-15-hypopg
  fonts-noto-cjk xvfb xauth python3
  openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
else
  echo "setup: all packages present"
fi
