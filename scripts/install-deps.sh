#!/usr/bin/env bash
# Installs what Norvo needs to build, test and run on Debian 12. Idempotent: on a ready machine it
# only checks and returns.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libvulkan-dev libxkbcommon-dev
  qt6-multimedia-dev qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev
  qt6-qpa-plugins qt6-image-formats-plugins libqt6svg6 libqt6sql6-sqlite
  qcoro-qt6-dev qtkeychain-qt6-dev libsodium-dev libsqlite3-dev sqlite3
  xvfb xauth fonts-inter fonts-jetbrains-mono fonts-noto-color-emoji libxcb1-dev fonts-ebgaramond
  fonts-noto-core fonts-noto-cjk

)

missing=()
command -v npm >/dev/null 2>&1 || packages+=(npm)
installed="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' 2>/dev/null | awk '$2=="installed"{print $1}')"
for p in "${packages[@]}"; do
  if ! grep -qx "$p" <<<"$installed"; then missing+=("$p"); fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "[install-deps] installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Icon set, pinned; fetched from the npm registry into a git-ignored folder.
icons_version="0.469.0"
icons_dir="$here/third_party/lucide-static"
if [ ! -f "$icons_dir/.version" ] || [ "$(cat "$icons_dir/.version")" != "$icons_version" ]; then
  echo "[install-deps] fetching lucide-static@$icons_version"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "lucide-static@$icons_version" >/dev/null)
  rm -rf "$icons_dir"
  mkdir -p "$icons_dir"
  tar -xzf "$tmp"/lucide-static-*.tgz -C "$icons_dir" --strip-components=1 package/icons package/LICENSE
  echo "$icons_version" >"$icons_dir/.version"
fi
