#!/bin/sh
# One rank of a test job: rank.sh STATUS_DIR MEMORY_KB PROGRAM ARGS... runs
# PROGRAM ARGS (within MEMORY_KB of address space, unless it is 0) and leaves
# its exit status in STATUS_DIR/rank-<rank>.
dir=$1
limit=$2
shift 2
rank=${OMPI_COMM_WORLD_RANK:-${PMI_RANK:-${PMIX_RANK:-unknown}}}
if [ "$limit" != 0 ]; then ulimit -v "$limit"; fi
"$@"
status=$?
echo "$status" >"$dir/rank-$rank"
exit "$status"
