#!/usr/bin/env bash
# What the platform's loader sees of the module: exactly its six exported names,
# the platform's functions left undefined, and no library but the C library's.
# usage: check_symbols.sh NM MODULE
set -euo pipefail
nm=$1
so=$2
status=0

want="EFFECT_UUID_NULL EFFECT_UUID_NULL_STR HMI getnumOfRates pcm_in_config pcm_out_config"
have=$("$nm" -D --defined-only "$so" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$have" != "$want" ]; then
  echo "exports [$have], want [$want]"
  status=1
fi

undefined=$("$nm" -D --undefined-only "$so" | awk '{print $NF}' | sed 's/@.*//')
for name in pcm_open pcm_is_ready pcm_get_error pcm_write pcm_close create_resampler \
            release_resampler property_get str_parms_create_str str_parms_get_str \
            str_parms_destroy __android_log_print open fstat read close usleep; do
  if ! grep -qx -- "$name" <<<"$undefined"; then
    echo "$name is not imported"
    status=1
  fi
done

needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ' | sed 's/ $//')
if [ "$needed" != "libc.so.6" ]; then
  echo "needs [$needed], want [libc.so.6]"
  status=1
fi
[ $status -eq 0 ] && echo "1 passed, 0 failed"
[ $status -eq 0 ] || echo "0 passed, 1 failed"
exit $status
