#!/usr/bin/env bash
# An ensemble spread over MPI ranks: mpirun -n K duowalk --realisations 7
# writes the same bytes as one process run without mpirun, for K = 1, 3, 4
# and one or two threads a rank, on a walk with random broken links and coin
# impurities. A bad parameter file, on every rank or on one, and a rank that
# runs out of memory in the middle of the run end every rank with a non-zero
# status, the message printed once and no result file written.
#
# usage: ensemble_across_ranks.sh DUOWALK MPIRUN
set -euo pipefail
duowalk=$1
mpirun=$2
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A container without a network: ranks talk through shared memory, copied
# through a buffer (no cross-process memory access).
export OMPI_MCA_btl=self,vader
export OMPI_MCA_btl_vader_single_copy_mechanism=none
# mpirun ends the whole job when one rank ends with a non-zero status: here
# every rank must end by itself (and mpirun's own status is then 0).
export OMPI_MCA_orte_abort_on_non_zero_status=0
# Open MPI keeps what MPI_Init allocates to the end, some of it in modules
# it has unloaded by then: under AddressSanitizer every rank would report it
# as leaks (the rest of the suite checks the program's own).
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
launch=("$mpirun")
if "$mpirun" --version 2>&1 | grep -q -e "Open MPI" -e OpenRTE; then
  launch+=(--oversubscribe)
  [ "$(id -u)" -eq 0 ] && launch+=(--allow-run-as-root)
fi

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# N = 6, 9 steps; each walker its own line, links breaking at 0.2 and 0.1,
# random coins at 0.3 and 0.15 of the sites, every entropy, the discord and
# the entanglement of formation on.
"$duowalk" --template | sed \
  -e 's/^half_width_N .*/half_width_N 6/' -e 's/^steps .*/steps 9/' \
  -e 's/^different_line .*/different_line 1/' \
  -e 's/^broken_link_rate_walker_1 .*/broken_link_rate_walker_1 0.2/' \
  -e 's/^broken_link_rate_walker_2 .*/broken_link_rate_walker_2 0.1/' \
  -e 's/^coin_impurity_rate_walker_1 .*/coin_impurity_rate_walker_1 0.3/' \
  -e 's/^coin_impurity_rate_walker_2 .*/coin_impurity_rate_walker_2 0.15/' \
  -e 's/^hitting_measurement .*/hitting_measurement 0/' \
  -e 's/^quantum_discord .*/quantum_discord 1/' >walk.txt
# With the marginals, which the ranks carry too.
run=(--input walk.txt --seed 11 --realisations 7 --keep-each --marginals --quiet)

"$duowalk" "${run[@]}" --output alone >/dev/null 2>&1 </dev/null || fail "the run without mpirun failed"
for f in alone/Probability_Distribution alone/mean_x alone/ensemble/seeds alone/ensemble/S_x \
  alone/realisation-0/mean_x alone/realisation-6/mean_x alone/Marginal_y \
  alone/ensemble/Coincidence_probability; do
  [ -s "$f" ] || fail "the run without mpirun wrote no $f"
done
# The disorder differs from realisation to realisation, so a rank that ran
# another rank's seed, or added a realisation twice, would change the files.
cmp -s alone/realisation-0/mean_x alone/realisation-1/mean_x && fail "realisations 0 and 1 are the same"
cmp -s alone/realisation-0/mean_x alone/mean_x && fail "the mean is realisation 0"

for ranks in 1 3 4; do
  for threads in 1 2; do
    out="ranks-$ranks-threads-$threads"
    status=0
    timeout 60 "${launch[@]}" -n "$ranks" "$duowalk" "${run[@]}" --threads "$threads" \
      --output "$out" >"$out.stdout" 2>"$out.stderr" </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
      fail "mpirun -n $ranks --threads $threads: status $status"
      cat "$out.stderr" >&2
      continue
    fi
    diff -r alone "$out" >/dev/null || fail "mpirun -n $ranks --threads $threads: files differ from one process's"
    # The seed line and the total are rank 0's alone.
    [ "$(grep -c 'seed 11' "$out.stderr")" -eq 1 ] || fail "mpirun -n $ranks: the seed line is not printed once"
    [ "$(grep -c '^ 1.000000 $' "$out.stdout")" -eq 1 ] || fail "mpirun -n $ranks: the total is not printed once"
  done
done

# A job that must fail: every rank's status must be `expect` (any non-zero
# one for "nonzero"), the message must come once, and nothing may be written.
expect_failure() {
  local name=$1 expect=$2 message=$3
  shift 3
  mkdir "$name.status"
  local status=0
  timeout 60 "${launch[@]}" "$@" >"$name.stdout" 2>"$name.stderr" </dev/null || status=$?
  [ "$status" -eq 124 ] && fail "$name: still running after 60 s"
  local ranks=0
  for f in "$name.status"/rank-*; do
    [ -e "$f" ] || continue
    ranks=$((ranks + 1))
    local s
    s=$(cat "$f")
    if [ "$expect" = nonzero ]; then
      [ "$s" -ne 0 ] || fail "$name: ${f##*/} ended with status 0"
    else
      [ "$s" -eq "$expect" ] || fail "$name: ${f##*/} ended with status $s, not $expect"
    fi
  done
  [ "$ranks" -eq 3 ] || fail "$name: $ranks of 3 ranks ended by themselves"
  [ "$(grep -c -- "$message" "$name.stderr")" -eq 1 ] ||
    { fail "$name: the message '$message' is not printed once"; cat "$name.stderr" >&2; }
  if [ -d "$name.out" ] && [ -n "$(ls -A "$name.out")" ]; then fail "$name: result files were written"; fi
}

sed 's/^steps .*/steps -4/' walk.txt >bad.txt
expect_failure bad-everywhere 2 "record 2 (number of steps)" \
  -n 3 "$here/rank.sh" bad-everywhere.status 0 "$duowalk" --input bad.txt --output bad-everywhere.out --quiet
expect_failure bad-on-rank-1 2 "record 2 (number of steps)" \
  -n 1 "$here/rank.sh" bad-on-rank-1.status 0 "$duowalk" --input walk.txt --output bad-on-rank-1.out --quiet : \
  -n 1 "$here/rank.sh" bad-on-rank-1.status 0 "$duowalk" --input bad.txt --output bad-on-rank-1.out --quiet : \
  -n 1 "$here/rank.sh" bad-on-rank-1.status 0 "$duowalk" --input walk.txt --output bad-on-rank-1.out --quiet

# N = 800, 2 steps: some 800 MiB of address space a realisation, which a rank
# held to 500 MiB (an idle rank takes some 200) does not have: its memory
# check refuses the walk, naming the limit, and every rank stops. A build
# under AddressSanitizer cannot start within such a limit at all.
if ldd "$duowalk" 2>/dev/null | grep -q libasan; then
  echo "ensemble_across_ranks: no rank out of memory under AddressSanitizer"
else
  sed -e 's/^half_width_N .*/half_width_N 800/' -e 's/^steps .*/steps 2/' walk.txt >large.txt
  large=(--input large.txt --seed 5 --realisations 6 --threads 1 --quiet)
  expect_failure memory-on-rank-2 nonzero "address-space limit (ulimit -v)" \
    -n 2 "$here/rank.sh" memory-on-rank-2.status 0 "$duowalk" "${large[@]}" --output memory-on-rank-2.out : \
    -n 1 "$here/rank.sh" memory-on-rank-2.status 500000 "$duowalk" "${large[@]}" --output memory-on-rank-2.out
  expect_failure memory-on-rank-0 nonzero "address-space limit (ulimit -v)" \
    -n 1 "$here/rank.sh" memory-on-rank-0.status 500000 "$duowalk" "${large[@]}" --output memory-on-rank-0.out : \
    -n 2 "$here/rank.sh" memory-on-rank-0.status 0 "$duowalk" "${large[@]}" --output memory-on-rank-0.out
fi

if [ "$failures" -ne 0 ]; then
  echo "ensemble_across_ranks: $failures failures" >&2
  exit 1
fi
echo "ensemble_across_ranks: every check passed"
