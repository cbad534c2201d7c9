#!/usr/bin/env bash
# The bash completion registers for rtcmscope and completes options, the words
# of -msgtypes lists and nothing for a time.  completion_test.sh COMPLETION
set -euo pipefail
# shellcheck disable=SC1090
source "$1"
complete -p rtcmscope | grep -q -- '-F _rtcmscope' || { echo "not registered: $(complete -p rtcmscope)"; exit 1; }

# What completing the last of `words` offers, sorted on one line.
offers() {
  COMP_WORDS=(rtcmscope "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _rtcmscope
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
fail=0
expect() {
  local want=$1; shift
  local got; got=$(offers "$@")
  if [ "$got" != "$want" ]; then echo "completing '$*': got '$got', want '$want'"; fail=1; fi
}
expect "-show-end -show-start" -sh
expect "-summary" -su
expect "-no-reconnect" -no
expect "msm msm1 msm2 msm3 msm4 msm5 msm6 msm7" -msgtypes ms
expect "1005,msm 1005,msm1 1005,msm2 1005,msm3 1005,msm4 1005,msm5 1005,msm6 1005,msm7" -msgtypes 1005,ms
expect "legacy" -msgtypes l
expect "1019,eph" -msgtypes 1019,e
expect "station" -exclude-msgtypes st
expect "" -rtcm-start 2024
# Every option that -h lists is offered for a lone dash.
all=$(offers -)
for o in -rtcmfile -rtcm-start -show-start -show-end -summary -msgtypes -exclude-msgtypes -quiet \
         -json -version -follow -timeout -no-reconnect; do
  [[ " $all " == *" $o "* ]] || { echo "option $o not offered: $all"; fail=1; }
done
exit $fail
