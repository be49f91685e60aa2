#!/usr/bin/env bash
# Runs COMMAND in a network namespace of its own where only the loopback interface exists, with
# the wineserver of the Wine prefix PREFIX started inside it. Wine makes a program's sockets in
# the prefix's wineserver, not in the program's own process: a server running outside the
# namespace would reach the network for a program inside it. So a server of the prefix left from
# before is ended first, the first Wine program of COMMAND starts one here, and it is ended again
# afterwards. The prefix is made on first use (scripts/wine_run.sh), then inside the namespace too.
# Tests that share PREFIX must not run side by side (CTest: one RESOURCE_LOCK).
#   wine_in_network_namespace.sh PREFIX COMMAND [ARGUMENT...]
# Exits with 77 (skipped) where no namespace can be made (not root, no unshare or ip from
# iproute2); otherwise with COMMAND's status. COMMAND finds TEST_NETWORK_NAMESPACE set.
set -euo pipefail
if (($# < 2)); then
  echo "usage: wine_in_network_namespace.sh PREFIX COMMAND [ARGUMENT...]" >&2
  exit 2
fi
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac

if [[ -z ${TEST_NETWORK_NAMESPACE:-} ]]; then
  command -v ip >/dev/null && unshare --net true 2>/dev/null || {
    echo "skipped: no network namespace can be made here (needs root, unshare and ip from iproute2)"
    exit 77
  }
  exec env TEST_NETWORK_NAMESPACE=1 unshare --net -- bash "$0" "$prefix" "$@"
fi
ip link set lo up

export WINEPREFIX=$prefix
server=/usr/lib/wine/wineserver
# Ends the prefix's server, with every program of the prefix, and waits until it is gone (none
# running, or no prefix yet, is no fault).
end_server() {
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
}
end_server
status=0
"$@" || status=$?
end_server
exit "$status"
