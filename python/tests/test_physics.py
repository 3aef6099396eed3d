"""Physics the walk must obey, computed here on its own: two independent Hadamard walkers
are a product of two single walks; a unitary walk keeps its norm, the zero coin loses it."""
import math
import warnings

import duowalk
import numpy as np
import pytest

H = np.array([[1, 1], [1, -1]]) / math.sqrt(2)


def hadamard_walk(N, steps, coin_state):
    """One walker's Hadamard walk on the cycle of 2N + 1 sites, written out literally:
    component 0 moves toward +1, component 1 toward -1. Its distribution at every instant,
    index [t, i + N]."""
    n = 2 * N + 1
    a = np.zeros((n, 2), complex)
    a[N] = coin_state
    p = [np.sum(abs(a) ** 2, axis=1)]
    for _ in range(steps):
        c = a @ H.T
        a = np.stack([np.roll(c[:, 0], 1), np.roll(c[:, 1], -1)], axis=1)
        p.append(np.sum(abs(a) ** 2, axis=1))
    return np.array(p)


s = 1 / math.sqrt(2)
PRODUCT_CASES = [
    # N, steps, walker 1's coin state, walker 2's, separate lines
    (12, 10, (1, 0), (s, 1j * s), False),
    (5, 17, (s, 1j * s), (0, 1), False),  # around the cycle more than once
    (8, 8, (math.cos(0.3), math.sin(0.3) * np.exp(0.7j)), (0.6, -0.8j), True),
]


@pytest.mark.parametrize("N, steps, c1, c2, separate", PRODUCT_CASES)
def test_independent_hadamard_walkers_are_a_product(N, steps, c1, c2, separate):
    points = [(0, 0, 2 * k1 + k2, c1[k1] * c2[k2]) for k1 in (0, 1) for k2 in (0, 1)]
    r = duowalk.Walk(N=N, steps=steps, points=points, shared_line=not separate).run(seed=1)
    p1, p2 = hadamard_walk(N, steps, c1), hadamard_walk(N, steps, c2)
    x = r.positions
    np.testing.assert_array_equal(x, np.arange(-N, N + 1))
    joint = np.einsum("ti,tj->tij", p1, p2)
    np.testing.assert_allclose(r.P, joint[-1], rtol=0, atol=1e-14)
    np.testing.assert_allclose(r.P_av, joint.mean(axis=0), rtol=0, atol=1e-14)
    np.testing.assert_allclose(r.mean_x, p1 @ x, rtol=0, atol=1e-12)
    np.testing.assert_allclose(r.mean_y, p2 @ x, rtol=0, atol=1e-12)
    np.testing.assert_allclose(r.xy_cov, 0, rtol=0, atol=1e-12)
    distance = abs(x[:, None] - x[None, :])
    np.testing.assert_allclose(r.mean_dist, np.einsum("tij,ij->t", joint, distance),
                               rtol=0, atol=1e-12)
    entropy = lambda p: -np.sum(np.where(p > 0, p * np.log2(np.where(p > 0, p, 1)), 0), axis=1)
    np.testing.assert_allclose(r.H_x, entropy(p1), rtol=0, atol=1e-12)
    np.testing.assert_allclose(r.H_y, entropy(p2), rtol=0, atol=1e-12)
    np.testing.assert_allclose(r.I_xy, 0, rtol=0, atol=1e-12)
    np.testing.assert_allclose(r.P_x, p1, rtol=0, atol=1e-14)
    np.testing.assert_allclose(r.P_y, p2, rtol=0, atol=1e-14)
    np.testing.assert_allclose(r.coincidence, np.sum(p1 * p2, axis=1), rtol=0, atol=1e-14)


NORM_CASES = [
    # what, walk, total probability of the final state
    ("Grover and walls", dict(N=6, steps=20, walker1=duowalk.Line(coin=1, walls=True)), 1.0),
    ("random coins", dict(N=5, steps=15, walker1=duowalk.Line(coin=3)), 1.0),
    ("broken links", dict(N=5, steps=15, shared_line=False,
                          walker1=duowalk.Line(link_rate=0.3, broken_links=[0, 3]),
                          walker2=duowalk.Line(coin=-1, broken_links=[-2])), 1.0),
    ("per-step, range coins and impurities",
     dict(N=4, steps=12, shared_line=False,
          walker1=duowalk.Line(per_step_coin=True, per_step_bounds=(0, 1.5, 0, 1, 0, 2),
                               impurity_rate=0.4),
          walker2=duowalk.Line(range_coins=[(0, (0.2, 0.9, 0, 1, 0, 1))])), 1.0),
    ("the zero coin", dict(N=4, steps=3, walker1=duowalk.Line(coin=2)), 0.0),
    ("a code that is no kind", dict(N=4, steps=3, walker1=duowalk.Line(coin=9)), 0.0),
]


@pytest.mark.parametrize("what, fields, total", NORM_CASES, ids=[c[0] for c in NORM_CASES])
def test_norm_is_kept_by_unitary_walks_and_lost_to_the_zero_coin(what, fields, total):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = duowalk.Walk(points=[(0, 0, 1, 1), (1, -1, 2, 1j)], **fields).run(seed=3, threads=2)
    # Only the code of no kind is warned about, as the command line does.
    assert ["not a coin kind" in str(w.message) for w in caught] == (
        [True] if what == "a code that is no kind" else [])
    assert r.total_probability == pytest.approx(total, abs=1e-12)
    assert r.P.sum() == pytest.approx(total, abs=1e-12)
    assert np.all(r.P >= 0)


def interacting_walk(N, steps, points, phi):
    """Two Hadamard walkers on one cycle of 2N + 1 sites, written out literally, every
    amplitude where both stand on one site turned by exp(i phi) after each step. The joint
    distribution of the last instant, index [i + N, j + N]."""
    n = 2 * N + 1
    a = np.zeros((n, n, 2, 2), complex)
    for i, j, k, amp in points:
        a[i + N, j + N, k // 2, k % 2] = amp
    a /= np.sqrt(np.sum(abs(a) ** 2))
    meet = np.arange(n)
    for _ in range(steps):
        c = np.einsum("ab,cd,ijbd->ijac", H, H, a)
        a = np.empty_like(c)
        for c1, d1 in ((0, 1), (1, -1)):
            for c2, d2 in ((0, 1), (1, -1)):
                a[:, :, c1, c2] = np.roll(np.roll(c[:, :, c1, c2], d1, axis=0), d2, axis=1)
        a[meet, meet] *= np.exp(1j * phi)
    return np.sum(abs(a) ** 2, axis=(2, 3))


@pytest.mark.parametrize("phi", [0.0, math.pi / 2, -2.0])
def test_the_collision_phase_gives_the_literal_interacting_walk(phi):
    points = [(0, 0, 1, 1), (0, 0, 2, 1j)]
    w = duowalk.Walk(N=9, steps=14, points=points, collision_phase=phi)
    P = w.run(seed=1, threads=2).P.reshape(19, 19)
    assert np.allclose(P, interacting_walk(9, 14, points, phi), atol=1e-13, rtol=0)


def test_a_phase_of_pi_over_two_binds_the_pair():
    # From (|01> + i|10>)/sqrt 2 on one site: with the phase about 0.42 of the probability
    # stays within two sites at every later time; without it the walkers part, like 1/t.
    def within_two_sites(phi, steps):
        w = duowalk.Walk(N=110, steps=steps, points=[(0, 0, 1, 1), (0, 0, 2, 1j)],
                         collision_phase=phi)
        P = w.run(seed=1).P.reshape(221, 221)
        i = np.arange(221)
        return P[np.abs(i[:, None] - i[None, :]) <= 2].sum()
    bound = [within_two_sites(math.pi / 2, t) for t in (50, 100)]
    free = [within_two_sites(0.0, t) for t in (50, 100)]
    assert all(0.38 < p < 0.46 for p in bound)
    assert free[0] < 0.1 and free[1] < 0.6 * free[0]
