#!/usr/bin/env bash
# cmake --install with a DESTDIR and a prefix puts each file where it belongs,
# and the installed binary runs.  install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
dest=$(mktemp -d "${TMPDIR:-/tmp}/rtcmscope-destdir.XXXXXX")
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" "$cmake" --install "$build" --prefix /opt/rs >/dev/null
want="/opt/rs/bin/rtcmscope
/opt/rs/share/bash-completion/completions/rtcmscope
/opt/rs/share/man/man1/rtcmscope.1"
got=$(cd "$dest" && find . -type f | sed 's/^\.//' | sort)
if [ "$got" != "$want" ]; then printf 'installed:\n%s\nwanted:\n%s\n' "$got" "$want"; exit 1; fi
"$dest/opt/rs/bin/rtcmscope" -version | grep -q '^rtcmscope ' || { echo "the installed binary does not run"; exit 1; }
echo "installed: $(echo "$got" | tr '\n' ' ')"
