#!/usr/bin/env bash
# scripts/fuzz's runs and table (scripts/fuzz_run) with stand-in targets:
# small scripts that print what libFuzzer prints, or crash before it starts.
# Every target has its row, a target that never starts is a failure in the
# table and the exit status, one at a time or several at once, and a clean
# run prints its table as it always has.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../scripts/fuzz_run
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../scripts/fuzz_run"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# stand_in NAME BODY: an executable target whose body is the given shell.
stand_in() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$scratch/$1"
    chmod +x "$scratch/$1"
    mkdir -p "$scratch/corpus/$1"
    echo seed >"$scratch/corpus/$1/seed"
}

# What libFuzzer prints over a run, its final stats last.
started='echo "INFO: Seed: 1"
echo "#2	INITED cov: 10 ft: 12 corp: 1/5b exec/s: 0 rss: 30Mb"
echo "#4096	pulse  cov: 12 ft: 14 corp: 1/5b lim: 4 exec/s: 2048 rss: 30Mb"'
stats='echo "stat::number_of_executed_units: 5000"
echo "stat::average_exec_per_sec:     2500"'

# Fuzzes its scratch copy of the seeds for the time given, as told.
stand_in clean "for a; do case \$a in -max_total_time=7) timed=1 ;; -*) ;; *) work=\$a ;; esac; done
[[ \${timed:-} && -f \$work/seed ]] || exit 3
$started
$stats"
# The program crashes before main (an empty log), as an instrumented loader
# resolver did.
stand_in crash_at_load 'kill -SEGV $$'
# The target's own set-up gives up before libFuzzer starts, quietly.
stand_in quiet_exit 'exit 0'
# An input crashes the target after it started.
stand_in finds_crash "$started
echo '==1== ERROR: libFuzzer: deadly signal'
$stats
exit 77"

# run MODE JOBS TARGET...: fuzz_run_all on the targets; its output in
# $scratch/out and $scratch/err, its status in $status.
# shellcheck disable=SC2034  # the fuzz_* settings are read by fuzz_run_all
run() {
    fuzz_mode=$1 fuzz_jobs=$2 fuzz_seconds=7
    shift 2
    FUZZ_DIR="$scratch/build.$fuzz_mode.$fuzz_jobs.$#"
    fuzz_names=() fuzz_exes=() fuzz_corpora=()
    local name
    for name in "$@"; do
        fuzz_names+=("$name") fuzz_exes+=("$scratch/$name") fuzz_corpora+=("$scratch/corpus/$name")
    done
    # As scripts/fuzz runs it: with errexit in force, which a call on the
    # left of || would turn off for everything it runs.
    set +e
    (
        set -e
        fuzz_run_all
    ) >"$scratch/out" 2>"$scratch/err"
    status=$?
    set -e
}

# The table rows of the last run, one a line.
rows() {
    sed -n '/^target /,/^fuzz/p' "$scratch/out" | sed '1d;/^fuzz/d'
}

# With the failing targets: one at a time and several at once alike.
for jobs in 1 2; do
    run fuzz "$jobs" clean crash_at_load quiet_exit finds_crash
    expected="clean                      2500        12  clean
crash_at_load                 ?         ?  FAILED: did not start
finds_crash                2500        12  FAILED
quiet_exit                    ?         ?  FAILED: did not start"
    [[ "$(rows)" == "$expected" ]] ||
        fail "-j $jobs: table differs:"$'\n'"$(cat "$scratch/out")"$'\n'"expected rows:"$'\n'"$expected"
    ((status != 0)) || fail "-j $jobs: a run with failing targets exited 0"
    summary=$(tail -n 1 "$scratch/err")
    [[ "$summary" == "fuzz: 3 of 4 targets FAILED: "* ]] || fail "-j $jobs: summary: $summary"
    for name in crash_at_load quiet_exit finds_crash; do
        [[ " ${summary#*FAILED: } " == *" $name "* ]] || fail "-j $jobs: $name not named: $summary"
    done
done

# A clean run: the table and the last line as scripts/fuzz prints them.
run fuzz 2 clean
expected="fuzz: clean for 7 s (log $FUZZ_DIR/logs/clean.fuzz.log)
fuzz: clean: clean (2500 inputs/s, coverage 12)

target                 inputs/s  coverage  result
clean                      2500        12  clean
fuzz: all 1 targets clean"
[[ "$(cat "$scratch/out")" == "$expected" && $status == 0 ]] ||
    fail "clean run (status $status):"$'\n'"$(cat "$scratch/out")"

# Replay: a target that cannot load fails it too.
run replay 1 crash_at_load
((status != 0)) || fail "replay of a target that crashes at load exited 0"
grep -qx 'fuzz replay: 1 of 1 targets FAILED: crash_at_load' "$scratch/err" ||
    fail "replay summary: $(tail -n 1 "$scratch/err")"

((failures == 0)) && echo "fuzz_run: all cases pass"
exit $((failures != 0))
