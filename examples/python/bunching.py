"""Bunching and antibunching of two entangled Hadamard walkers on one line.

Both walkers start at the origin in the coin state (|01> + |10>)/sqrt 2 (bunching) or
(|01> - |10>)/sqrt 2 (antibunching); examples/bunching and examples/antibunching hold the
two parameter files. The figure shows their mean distance against time and their joint
position distributions at the last instant.

    PYTHONPATH=build/python python3 examples/python/bunching.py [FIGURE.png]
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import duowalk

examples = pathlib.Path(__file__).resolve().parents[1]
figure_path = sys.argv[1] if len(sys.argv) > 1 else "bunching.png"

runs = {}
for name in ("bunching", "antibunching"):
    walk = duowalk.read_parameters(examples / name / "parse_file.txt")
    runs[name] = walk.run(seed=1)  # no random coins: the seed changes nothing here

fig, axes = plt.subplots(1, 3, figsize=(15, 4.6), constrained_layout=True)
for name, r in runs.items():
    axes[0].plot(r.times, r.mean_dist, label=name)
axes[0].set(xlabel="t (steps)", ylabel="mean distance <|i - j|> (sites)",
            title="mean distance of the walkers")
axes[0].legend()

for ax, (name, r) in zip(axes[1:], runs.items()):
    x = r.positions
    extent = (x[0] - 0.5, x[-1] + 0.5, x[0] - 0.5, x[-1] + 0.5)
    # P[i + N, j + N]: walker 1's position i on the horizontal axis, walker 2's j upward.
    image = ax.imshow(r.P.T, origin="lower", extent=extent, cmap="viridis")
    ax.set(xlabel="walker 1 position i", ylabel="walker 2 position j",
           title=f"{name}: P(i, j) at t = {r.instants - 1}")
    reach = r.instants + 1  # no walker gets further than one site a step
    ax.set(xlim=(-reach, reach), ylim=(-reach, reach))
    fig.colorbar(image, ax=ax, shrink=0.85)

fig.savefig(figure_path, dpi=100)
print(f"wrote {figure_path}")
