#!/usr/bin/env bash
# Builds the benchmarks (tools/bench) for the architecture this machine runs,
# runs each of them a few times under Wine and prints one table: each
# workload's best time beside the best time of its floor, and the SHA-1 speed
# in memory beside `openssl speed sha1` of this machine.
#   scripts/bench.sh [runs]     (default 3; ORVANE_ARCH chooses the build)
# Benchmarks need a quiet machine: figures from a busy one say little.
set -euo pipefail
source "$(dirname "$0")/common.sh"

runs=${1:-3}
"$ORVANE_ROOT/scripts/setup.sh"
arch=$(orvane_run_arch)
orvane_build "$arch" --target bench_files bench_hash bench_ini bench_registry bench_signer orvane_sleeper >&2

trap orvane_cleanup EXIT
orvane_display
orvane_wineserver "$arch"
wine=$(orvane_wine "$arch")
tools=$ORVANE_BUILD/$arch/tools
results=$(mktemp)
# Signed programs for the signer benchmark, made now with certificates of the
# run (as the tests make theirs).
signed=$(mktemp -d)
trap 'rm -rf "$results" "$signed"; orvane_cleanup' EXIT
"$ORVANE_ROOT/tests/signing/make_signed_files.sh" "$signed" "$ORVANE_BUILD/$arch/tests/orvane_sleeper.exe" >&2

# Each benchmark prints its figures as "@bench|workload|seconds|floor seconds|floor",
# "@sha1|engine|MB/s" and "@count|what|number" lines; the rest of its output
# goes to stderr here.
for run in $(seq 1 "$runs"); do
  for program in bench_files bench_registry bench_ini "bench_hash --memory" "bench_signer Z:$signed"; do
    echo "bench: run $run of $runs: $program" >&2
    # shellcheck disable=SC2086
    set -- $program
    "$wine" "$tools/$1.exe" "${@:2}" 2>&1 | tee -a "$results" | grep -v '^@' >&2 || true
  done
done

# openssl speed counts thousands of bytes; the benchmarks count MB of 2^20 bytes.
openssl_mbs=""
if command -v openssl >/dev/null 2>&1; then
  for run in $(seq 1 "$runs"); do
    openssl speed -seconds 1 -bytes 16384 sha1 2>/dev/null |
      awk '$1 == "sha1" { sub(/k$/, "", $2); printf "@openssl|%.1f\n", $2 * 1000 / 1048576 }' >>"$results"
  done
fi

echo
echo "Orvane benchmarks: $arch build, $(git -C "$ORVANE_ROOT" describe --always --dirty 2>/dev/null || echo '?'), best of $runs runs"
awk -F'|' '
  $1 == "@bench" {
    if (!($2 in time)) { order[++n] = $2; time[$2] = $3; floor[$2] = $4; name[$2] = $5 }
    if ($3 < time[$2]) time[$2] = $3
    if ($4 < floor[$2]) floor[$2] = $4
  }
  $1 == "@sha1" && $3 > sha { sha = $3; engine = $2 }
  $1 == "@openssl" && $2 > ossl { ossl = $2 }
  $1 == "@count" && !($2 in counted) { counts[++m] = $2; counted[$2] = $3 }
  END {
    printf "%-44s %12s %12s  %6s  %s\n", "workload", "time", "floor", "ratio", "floor is"
    for (i = 1; i <= n; ++i) {
      w = order[i]
      printf "%-44s %10.3f s %10.3f s  %6.2f  %s\n", w, time[w], floor[w], time[w] / floor[w], name[w]
    }
    label = "SHA-1 in memory (" engine ")"
    if (ossl > 0)
      printf "%-44s %7.0f MB/s %7.0f MB/s  %6.2f  openssl speed sha1 (x86_64 host)\n", label, sha, ossl, sha / ossl
    else
      printf "%-44s %7.0f MB/s %12s  %6s  openssl is missing on this host\n", label, sha, "-", "-"
    for (i = 1; i <= m; ++i)
      printf "%-60s %8d\n", counts[i], counted[counts[i]]
    print "time and floor: the best of the runs; ratio: time / floor (for SHA-1: ours / openssl); MB = 2^20 bytes"
  }' "$results"
