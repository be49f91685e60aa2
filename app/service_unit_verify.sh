#!/usr/bin/env bash
# Checks service units with systemd's own reader: each must load without an error or a warning
# about it. Exit status 77 (skipped) where systemd-analyze is missing.
# Usage: service_unit_verify.sh UNIT...
set -euo pipefail
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed"
  exit 77
fi
for unit in "$@"; do
  status=0
  report=$(systemd-analyze verify "$unit" 2>&1) || status=$?
  # Only what it says about this unit counts; the system's other units are not ours.
  ours=$(grep -F "$(basename "$unit")" <<<"$report" || true)
  if [[ $status != 0 || -n $ours ]]; then
    echo "FAIL: $unit (systemd-analyze verify status $status):" >&2
    echo "$report" >&2
    exit 1
  fi
  echo "ok: $unit"
done
