"""What a run takes when nothing is asked: a seed from the system's entropy (or a
numpy SeedSequence's), and threads that sleep while they wait for their team."""
import os
import subprocess
import sys

import duowalk
import numpy as np


def test_runs_without_a_seed_in_one_second_take_different_seeds(busy):
    seeds = {busy.run(threads=1).seed for _ in range(4)}
    assert len(seeds) == 4


def test_a_seed_sequence_gives_its_first_word_and_spawned_ones_differ(busy):
    sequence = np.random.SeedSequence(1234)
    word = int(sequence.generate_state(1, dtype=np.uint32)[0])
    r = busy.run(seed=np.random.SeedSequence(1234), threads=1)
    assert r.seed == word
    assert np.array_equal(r.P, busy.run(seed=word, threads=1).P)
    batches = [busy.run(seed=child, threads=1, realisations=2)
               for child in np.random.SeedSequence(99).spawn(3)]
    assert len({b.seeds for b in batches}) == 3
    assert all(b.seeds[1] == b.seeds[0] + 1 for b in batches)


def test_importing_duowalk_makes_waiting_threads_sleep_unless_told_otherwise():
    probe = "import duowalk, os; print(os.environ.get('OMP_WAIT_POLICY'))"
    env = {k: v for k, v in os.environ.items() if k not in ("OMP_WAIT_POLICY", "GOMP_SPINCOUNT")}
    for extra, want in (({}, "PASSIVE"), ({"OMP_WAIT_POLICY": "active"}, "active"),
                        ({"GOMP_SPINCOUNT": "500"}, "None")):
        done = subprocess.run([sys.executable, "-c", probe], env={**env, **extra},
                              capture_output=True, text=True, check=True)
        assert done.stdout.strip() == want, extra
