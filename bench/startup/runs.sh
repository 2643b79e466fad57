# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Sourced by the start-up benchmarks (compare.sh, ../window_figures.sh) once
# they have a scratch folder in $work.

# Runs a command once; appends "<wall us> <peak KB>" to the file $1.
measure() {
    local out="$1"
    shift
    local t0 t1 kb
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        echo "$(basename "$0"): $* failed:" >&2
        cat "$work/err.txt" >&2
        exit 1
    }
    t1=$(date +%s%N)
    kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
    echo "$(((t1 - t0) / 1000)) $kb" >>"$out"
}

# The median of column $2 of the file $1.
median() {
    awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'
}
