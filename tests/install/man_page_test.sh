#!/usr/bin/env bash
# The manual page renders with man -l without a formatter warning, and lists
# every option that -h lists.  man_page_test.sh MAN_PAGE RTCMSCOPE
set -euo pipefail
page=$1 tool=$2
command -v man >/dev/null || { echo "man is not installed (scripts/install-deps)"; exit 1; }
text=$(MANWIDTH=80 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/man-warnings.$$")
warnings=$(cat "${TMPDIR:-/tmp}/man-warnings.$$"); rm -f "${TMPDIR:-/tmp}/man-warnings.$$"
if [ -n "$warnings" ]; then echo "man warns: $warnings"; exit 1; fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  grep -q "^$section" <<<"$text" || { echo "no section $section"; exit 1; }
done
# The options as -h lists them ("  -name ..."), each on the rendered page.
mapfile -t options < <("$tool" -h | sed -n 's/^  \(-[a-z-]*\).*/\1/p')
[ "${#options[@]}" -ge 13 ] || { echo "too few options from -h: ${options[*]}"; exit 1; }
for o in "${options[@]}"; do
  grep -qe "^ *$o\b" <<<"$text" || { echo "option $o missing from the manual page"; exit 1; }
done
echo "man page: ${#options[@]} options, no warnings"
