"""The probability that the two walkers are within two sites of each other,
sum over |i - j| <= 2 of P(i, j, t), at t = 100 and t = 250, with the
collision phase of parse_file.txt (pi/2) and without it (no_phase.txt).

Run from this folder: PYTHONPATH=../../build/python python3 within_two_sites.py
"""
import os

import duowalk
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def within_two_sites(P, N):
    n1 = 2 * N + 1
    i = np.arange(n1)
    apart = np.abs(i[:, None] - i[None, :])
    return float(np.asarray(P).reshape(n1, n1)[apart <= 2].sum())


for name in ("parse_file.txt", "no_phase.txt"):
    walk = duowalk.read_parameters(os.path.join(HERE, name))
    shown = []
    for t in (100, 250):
        walk.steps = t
        shown.append(f"t = {t}: {within_two_sites(walk.run(seed=1).P, walk.N):.4f}")
    print(f"{name} (collision phase {walk.collision_phase:.4f}): " + ", ".join(shown))
