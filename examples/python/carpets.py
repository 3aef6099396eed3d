"""Space-time carpets of the bound pair: two Hadamard walkers that start together on site 0
in the coin state (|01> + i|10>)/sqrt 2 and take the phase e^(i pi/2) wherever they meet
(examples/bound-pair/parse_file.txt, record 62).

The figure shows each walker's position distribution at every instant, P_x[t, i + N] and
P_y[t, i + N], time upward, and three snapshots of the joint distribution P(i, j) (a quarter
of the way, half way and at the end), where the bound part of the pair is the ridge along
i = j; the colours are logarithmic, four decades under each panel's largest value (a walker
spreads as 1/t).

    PYTHONPATH=build/python python3 examples/python/carpets.py [FIGURE.png] [--N N] [--steps T]

--N and --steps replace the half-width and step count of the parameter file (260 and 250).
"""
import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
from matplotlib.colors import LogNorm

import duowalk

examples = pathlib.Path(__file__).resolve().parents[1]

DECADES = 4  # the colour scale of the carpets reaches this far under their largest value


def draw(figure_path, N=None, steps=None):
    walk = duowalk.read_parameters(examples / "bound-pair" / "parse_file.txt")
    if N is not None:
        walk.N = N
    if steps is not None:
        walk.steps = steps
    times = sorted({walk.steps // 4, walk.steps // 2, walk.steps})
    r = walk.run(seed=1, snapshots=times)  # no random coins: the seed changes nothing here
    N, last = r.N, r.instants - 1
    n1 = 2 * N + 1
    reach = min(N, last + 1) + 0.5  # no walker gets further than one site a step

    def log_colours(values):
        """A colour scale of DECADES decades under the largest value, and the values with
        what lies under it (the zeros too) raised to its floor."""
        top = float(values.max())
        norm = LogNorm(vmin=top * 10.0 ** -DECADES, vmax=top)
        return norm, np.clip(values, norm.vmin, None)

    fig = plt.figure(figsize=(18, 11))
    grid = fig.add_gridspec(2, 6, wspace=1.4, hspace=0.3, left=0.05, right=0.97)
    carpets = [fig.add_subplot(grid[0, 0:3]), fig.add_subplot(grid[0, 3:6])]
    for ax, carpet, who, letter in ((carpets[0], r.P_x, "walker 1", "i"),
                                    (carpets[1], r.P_y, "walker 2", "j")):
        norm, shown = log_colours(carpet)
        # P_x[t, i + N]: the position across, time upward.
        image = ax.imshow(shown, origin="lower", aspect="auto",
                          extent=(-N - 0.5, N + 0.5, -0.5, last + 0.5), norm=norm,
                          cmap="inferno", interpolation="nearest")
        ax.set(xlabel=f"{who}'s position {letter}", ylabel="time t (steps)",
               title=f"{who}: P({letter}, t)", xlim=(-reach, reach))
        fig.colorbar(image, ax=ax, label="probability (logarithmic scale)", shrink=0.9)

    # P[i + N, j + N] at each snapshot: walker 1's position i across, walker 2's j upward.
    for k, t in enumerate(r.snapshot_times):
        ax = fig.add_subplot(grid[1, 2 * k:2 * k + 2])
        norm, joint = log_colours(r.snapshot(t))
        image = ax.imshow(joint.T, origin="lower", cmap="viridis", norm=norm,
                          interpolation="nearest", extent=(-N - 0.5, N + 0.5, -N - 0.5, N + 0.5))
        ax.set(xlabel="walker 1's position i", ylabel="walker 2's position j",
               title=f"joint P(i, j) at t = {t}", xlim=(-reach, reach), ylim=(-reach, reach))
        fig.colorbar(image, ax=ax, label="probability (logarithmic scale)", shrink=0.8)
    fig.suptitle(f"bound pair, collision phase {walk.collision_phase:.4f} "
                 f"(cycle of {n1} sites, {last} steps)")

    fig.savefig(figure_path, dpi=90)
    print(f"wrote {figure_path}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("figure", nargs="?", default="carpets.png")
    parser.add_argument("--N", type=int, default=None, help="half-width of the cycle")
    parser.add_argument("--steps", type=int, default=None, help="number of steps")
    args = parser.parse_args()
    draw(args.figure, args.N, args.steps)
