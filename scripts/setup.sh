#!/usr/bin/env bash
# Installs the Debian packages that a build of OrvaneLogger needs and the machine lacks.
#
#   scripts/setup.sh [GROUP...]     groups: build (default), test, windows, ci (all of them)
#
# A group is the lists scripts/packages/GROUP.txt and GROUP-*.txt (one package a line, '#'
# comments); "test" includes "build", "ci" includes every list. Only missing packages are installed,
# and the script says which; installing needs root (or sudo, which it uses when not root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- build

groups=("$@")
for group in "$@"; do
  [ "$group" = test ] && groups+=(build)
done

lists=()
for group in "${groups[@]}"; do
  case "$group" in
    ci) for f in "$here"/packages/*.txt; do lists+=("$f"); done ;;
    *)
      found=0
      for f in "$here/packages/$group.txt" "$here/packages/$group"-*.txt; do
        [ -f "$f" ] && { lists+=("$f"); found=1; }
      done
      if [ "$found" -eq 0 ]; then
        echo "setup: no package group '$group' (see scripts/packages/)" >&2
        exit 2
      fi ;;
  esac
done

wanted=$(sed -e 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present ($(echo $wanted | wc -w))"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: needs root or sudo to install packages" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
