#!/usr/bin/env bash
# Checks what a user installs: the man pages lint clean, `cmake --install`
# into a temporary prefix gives programs that answer --version and man
# pages that man shows, and (with --deb) cpack makes a Debian package whose
# dependencies are shared libraries only.
#
#   scripts/check-install.sh BUILD_DIR [--deb]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Every warning and error (the style notes would only say that the pages
# they refer to are not installed on this machine yet).
mandoc -T lint -W warning "$prefix"/share/man/man1/*.1
for page in "$prefix"/share/man/man1/*.1; do
  # man reports what groff would warn about; no output is no warning.
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
"$prefix/bin/morv" --version | grep -q '^morv [0-9]'
"$prefix/bin/morvupd" --version | grep -q '^morvupd [0-9]'
MANWIDTH=80 man -l "$prefix/share/man/man1/morv.1" | grep -q 'volumes of a snippet'
MANWIDTH=80 man -l "$prefix/share/man/man1/morvupd.1" | grep -q 'release of snippets'
test -f "$prefix/share/bash-completion/completions/morv"
test -f "$prefix/share/zsh/vendor-completions/_morv"
bash -c "source /dev/stdin <<<'_init_completion() { :; }'; source '$prefix/share/bash-completion/completions/morv'; complete -p morv" >/dev/null
echo "install: morv, morvupd, their man pages and the completions"

if [ "${2:-}" = "--deb" ]; then
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; exit 1; }
  deb=$(ls "$work"/deb/*.deb)
  info=$(dpkg-deb -I "$deb")
  echo "$info" | grep -q '^ Package: morv$'
  depends=$(echo "$info" | sed -n 's/^ Depends: //p')
  [ -n "$depends" ] || { echo "the package names no dependencies"; exit 1; }
  # Every dependency is a shared library's package (lib...), nothing of the build.
  for dep in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g'); do
    case "$dep" in
      lib*) ;;
      *) echo "dependency $dep is no runtime library"; exit 1 ;;
    esac
  done
  contents=$(dpkg-deb -c "$deb")
  for file in ./usr/bin/morv ./usr/bin/morvupd ./usr/share/man/man1/morv.1 ./usr/share/man/man1/morvupd.1 \
              ./usr/share/bash-completion/completions/morv ./usr/share/zsh/vendor-completions/_morv; do
    grep -q " $file\$" <<<"$contents" || { echo "the package lacks $file"; exit 1; }
  done
  echo "package: $(basename "$deb"), depends: $depends"
fi
