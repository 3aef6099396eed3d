"""Snapshots and states from Python: each snapshot against a run of exactly
that many steps, the states' weights against the snapshots, and a walk
continued from a kept state against the longer walk."""

import numpy as np
import pytest

import duowalk


def walk(steps, **fields):
    return duowalk.Walk(N=3, steps=steps, points=[(0, 0, 1, 1), (1, -1, 2, 1j)],
                        shared_line=False, walker2=duowalk.Line(coin=1, walls=True),
                        walker1=duowalk.Line(broken_links=[1]), **fields)


def test_snapshots_are_the_distributions_of_shorter_runs_and_states_their_amplitudes():
    r = walk(15).run(seed=3, snapshots=[12, 0, 5], states=True)
    assert r.snapshot_times == (0, 5, 12)
    assert r.state_times == (0, 5, 12, 15)
    for t in r.snapshot_times:
        assert np.array_equal(r.snapshot(t), walk(t).run(seed=3).P)
        psi = r.state(t)
        assert psi.shape == (7, 7, 2, 2) and psi.dtype == np.complex128
        assert np.allclose((abs(psi) ** 2).sum(axis=(2, 3)), r.snapshot(t), rtol=0, atol=1e-15)
    with pytest.raises(KeyError):
        r.snapshot(3)


def test_a_walk_continued_from_its_last_state_ends_as_the_longer_walk():
    first = walk(6).run(seed=1, states=True)
    second = walk(8, initial_state=first.state(6)).run(seed=1, states=True)
    whole = walk(14).run(seed=1, states=True)
    # The given state is normalised once more: equal to rounding.
    assert np.allclose(second.state(8), whole.state(14), rtol=0, atol=1e-14)


@pytest.mark.parametrize("state, says", [
    (np.zeros((7, 7, 2)), "shape (2N + 1, 2N + 1, 2, 2) = (7, 7, 2, 2) for N = 3, not (7, 7, 2)"),
    (np.zeros((7, 7, 2, 2)), "every amplitude is zero"),
    (np.full((7, 7, 2, 2), np.nan), "is not finite"),
])
def test_bad_initial_states_are_refused_naming_the_field(state, says):
    with pytest.raises(ValueError, match="initial_state") as e:
        walk(3, initial_state=state)
    assert says in str(e.value)


def test_a_walk_with_an_initial_state_has_no_parameter_text():
    w = walk(3, initial_state=np.ones((7, 7, 2, 2)))
    with pytest.raises(ValueError, match="initial_state"):
        w.to_parameter_text()
    assert w == walk(3, initial_state=np.ones((7, 7, 2, 2))) and w != walk(3)
