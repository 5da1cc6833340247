#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build for the given number of seconds (default 60), all
# at once, each from its committed seed corpus. Fails when any of them finds a crash.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

seconds=${1:-60}
bin=build/fuzz/bin
work=build/fuzz/runs
mkdir -p "$work"

shopt -s nullglob
targets=("$bin"/fuzz_*)
if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi

pids=()
for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus=$(find . -path ./build -prune -o -type d -path "*/fuzz_corpus/$name" -print -o \
             -type d -path "*/corpus/$name" -print | head -n 1)
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    (
        "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" ${corpus:+"$corpus"} \
            >"$work/$name/log" 2>&1
    ) &
    pids+=("$!:$name")
done

failed=0
for entry in "${pids[@]}"; do
    pid=${entry%%:*}
    name=${entry#*:}
    if wait "$pid"; then
        echo "fuzz $name: no crash in ${seconds}s ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$work/$name/log" || echo 'runs unknown'))"
    else
        echo "fuzz $name: FAILED, see $work/$name/log" >&2
        tail -n 30 "$work/$name/log" >&2
        failed=1
    fi
done
exit "$failed"
