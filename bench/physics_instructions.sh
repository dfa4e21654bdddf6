#!/usr/bin/env bash
# Instructions per step of the rows of the physics comparison, counted by
# callgrind in the timed loop only: a figure that does not depend on what else
# the machine is doing. Usage: bench/physics_instructions.sh [binary] [filter]
set -euo pipefail
# callgrind is valgrind's: scripts/deps leaves it out, as nothing else needs it.
if ! command -v valgrind >/dev/null 2>&1; then
  echo "physics_instructions.sh needs valgrind: apt-get install valgrind (as root)" >&2
  exit 1
fi
bin="${1:-build/release/bench/bench_physics_vs_reference}"
filter="${2:-.}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf '%-40s %14s\n' row instructions/step
for row in $("$bin" --benchmark_list_tests --benchmark_filter="$filter"); do
  name="${row%/iterations:*}"
  steps="${row##*/iterations:}"
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*TimedSteps*' \
    "$bin" --benchmark_filter="^${name}/" --benchmark_repetitions=1 >/dev/null 2>&1
  ir="$(sed -n 's/^summary: *//p' "$out/cg")"
  awk -v name="$name" -v ir="$ir" -v steps="$steps" 'BEGIN { printf "%-40s %14.0f\n", name, ir / steps }'
done
