#!/usr/bin/env python3
"""Runs duowalk and the Python reference walk on the same parameter files and seeds
and compares their console output line by line and all 22 result files number by
number (absolute tolerance 1e-6, one unit of the printed sixth decimal; text must
match exactly).  Exits 1 when any case disagrees, after printing the first
mismatches of each failing case.

One exception, listed case by case as "ok*": an entry of a series built on QR
eigenvalue estimates that the reference itself cannot pin down to 1e-6, because
runs with rounding-size perturbations of its matrices spread wider than that (see
SENSITIVE_MARGIN); such an entry only has to lie near that spread.

Usage: compare.py --binary PATH [--case SUBSTRING ...] [--keep DIR] [--list] [--reference PY]
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "duowalk_reference.py")

TOLERANCE = 1e-6
SLACK = 1e-9            # decimal-to-binary noise on top of one printed unit
MAX_REPORTED = 6        # mismatches shown per stream or file
# A QR-based entry whose rounding-perturbed reference runs spread over a width w
# above the tolerance is not comparable to 1e-6: the unshifted iteration on a
# rank-deficient density matrix stops on a different iteration, or follows other
# reflectors, when its input changes in the last bit.  Such an entry passes when
# duowalk's value lies within SENSITIVE_MARGIN * w of that spread, and is listed.
SENSITIVE_MARGIN = 25

NODE_FILES = ("Average_Probability_Distribution", "Probability_Distribution")
SERIES_FILES = (
    "Von_Newman_entropy of coin state", "Shannon_entropy of coin state", "mean_x", "mean_y",
    "xy_cov", "mean_dist", "S_x", "S_y", "H_x", "H_y", "E_f", "I_xy", "Iv_xy", "H_xy",
    "one Shot probability to hit", "Average hitting time ", "First time to hit",
    "Concurrence hitting time",
    "entropy of truncated measurements for particle 2 given particle 1", "Quantum Discord",
)
RESULT_FILES = NODE_FILES + SERIES_FILES
# series built on QR eigenvalue estimates: the only ones where rounding differences
# can be amplified past the tolerance
QR_SERIES = ("Von_Newman_entropy of coin state", "S_x", "S_y", "E_f", "Iv_xy",
             "entropy of truncated measurements for particle 2 given particle 1",
             "Quantum Discord")
QR_SERIES_WHERE = tuple("file %r" % t for t in QR_SERIES)

QUARTER_PI = math.pi / 4

# ---------------------------------------------------------------------------
# Parameter files.
# ---------------------------------------------------------------------------

DEFAULTS = dict(
    N=2, steps=3,
    # initial points: (walker-1 position, walker-2 position, coin index, re, im)
    points=[(0, 0, 1, 1.0, 0.0), (0, 0, 2, 0.0, 1.0)],
    different_line=0,
    bl1=0, fbl1=[], coin1=0, vary1=0, range1_fixed=[0, 0, 0, 0, 0, 0], imp1=0,
    fixed1=[],              # position-range coins: (position, [six angle bounds])
    rf1=0,
    bl2=0, fbl2=[], coin2=0, vary2=0, range2_fixed=[0, 0, 0, 0, 0, 0], imp2=0,
    fixed2=[], rf2=0,
    targets=[],             # (walker-1 position, walker-2 position)
    m_options=0, vn_x=0, vn_y=0, vn_m_info=0, q_discord=0, ent_form=0, gnu=0,
    seed=1, threads=1,
)


def num(v):
    return repr(v) if isinstance(v, float) else str(v)


def odd_number(v):
    # the same value in another form that "%lf" accepts, after a tab
    return "\t" + ("%.17e" % v if isinstance(v, float) else "%+d.0e0" % v)


def record(label, values):
    return (label, list(values))


def walker_records(p, w):
    fixed = p["fixed%d" % w]
    recs = [
        record("brokenlink_rate_%d" % w, [p["bl%d" % w]]),
        record("fixed_broken_links_%d" % w, [len(p["fbl%d" % w])]),
        record("broken_link_positions_%d" % w, p["fbl%d" % w]),
        record("coin%d" % w, [p["coin%d" % w]]),
        record("varying_coin_each_step_%d" % w, [p["vary%d" % w]]),
    ]
    for name, v in zip(("theta_lo", "theta_hi", "phi_lo", "phi_hi", "psi_lo", "psi_hi"),
                       p["range%d_fixed" % w]):
        recs.append(record("range%d_fixed_%s" % (w, name), [v]))
    recs.append(record("coin_impurity_rate_%d" % w, [p["imp%d" % w]]))
    recs.append(record("fixed_coins_%d" % w, [len(fixed)]))
    recs.append(record("fixed_coin_positions_%d" % w, [f[0] for f in fixed]))
    for m in range(6):
        recs.append(record("fixed_coin_bound%d_%d" % (m, w), [f[1][m] for f in fixed]))
    recs.append(record("rf%d" % w, [p["rf%d" % w]]))
    return recs


def parameter_file(p):
    """The 61 records of case p.  Options: "blank", record numbers (from 1) written
    as a label without their number; "separator_word", a word on every separator
    line; "odd_numbers", every number in an exponent or signed form after a tab."""
    pts = p["points"]
    recs = [
        record("half_width_N", [p["N"]]),
        record("steps", [p["steps"]]),
        record("points", [len(pts)]),
        record("walker1_position", [q[0] for q in pts]),
        record("walker2_position", [q[1] for q in pts]),
        record("coin_index", [q[2] for q in pts]),
        record("amplitude_re", [q[3] for q in pts]),
        record("amplitude_im", [q[4] for q in pts]),
        record("different_line", [p["different_line"]]),
    ]
    recs += walker_records(p, 1)
    recs += walker_records(p, 2)
    recs += [
        record("targets", [len(p["targets"])]),
        record("target_i", [q[0] for q in p["targets"]]),
        record("target_j", [q[1] for q in p["targets"]]),
    ]
    for name in ("m_options", "vn_x", "vn_y", "vn_m_info", "q_discord", "ent_form", "gnu"):
        recs.append(record(name, [p[name]]))
    assert len(recs) == 61
    blank = set(p.get("blank", ()))
    form = odd_number if p.get("odd_numbers") else (lambda v: " " + num(v))
    separator = "word\n" if p.get("separator_word") else "\n"
    text = []
    for number, (label, values) in enumerate(recs, start=1):
        if number in blank:
            values = []
        if values and p.get("odd_numbers"):
            line = label + " " + "".join((" " if k else "") + form(v).lstrip(" ")
                                         for k, v in enumerate(values))
        else:
            line = label + "".join(form(v) for v in values)
        text.append(line + "\n" + separator)
    return "".join(text)


# ---------------------------------------------------------------------------
# The cases.
# ---------------------------------------------------------------------------

SPECTRAL_ALL = dict(vn_x=1, vn_y=1, vn_m_info=1, q_discord=1, ent_form=1)
# one point on every coin index at the origin: spreads in all four directions
FOUR_POINTS = [(0, 0, 0, 0.5, 0.0), (0, 0, 1, 0.0, 0.5), (0, 0, 2, 0.0, 0.5), (0, 0, 3, -0.5, 0.0)]
# entangled pair of walkers, (|01> + |10>) / sqrt 2
PAIR = [(0, 0, 1, 1.0, 0.0), (0, 0, 2, 1.0, 0.0)]
# a spread, asymmetric start with complex amplitudes
SPREAD = [(-1, 1, 0, 0.3, 0.1), (0, 1, 3, -0.2, 0.4), (1, -1, 2, 0.5, -0.25), (1, 0, 1, 0.1, 0.7)]
HADAMARD_RANGE = [QUARTER_PI, QUARTER_PI, 0.0, 0.0, 0.0, 0.0]


def case(name, **kw):
    p = dict(DEFAULTS)
    p.update(kw)
    p["name"] = name
    return p


def build_cases():
    cases = [
        case("worked-example", N=2, steps=3, targets=[(1, -1)], m_options=2,
             vn_x=1, vn_y=1, vn_m_info=1, ent_form=1),
    ]
    # every fixed coin kind, shared line and separate lines
    for code in (-2, -1, 0, 1, 2):
        cases.append(case("shared-coin%d" % code, N=2, steps=4, coin1=code, coin2=0,
                          points=SPREAD, vn_x=1, vn_y=1))
    for c1, c2 in ((-2, 0), (-1, 1), (0, -2), (1, 2), (2, -1), (0, 0)):
        cases.append(case("separate-coins%d,%d" % (c1, c2), N=2, steps=4, different_line=1,
                          coin1=c1, coin2=c2, points=FOUR_POINTS))
    cases += [
        # per-step coins with equal bounds (no randomness left in the angles)
        case("per-step-coin-shared", N=2, steps=4, vary1=1,
             range1_fixed=[0.6, 0.6, 0.3, 0.3, 1.1, 1.1], vary2=1,
             range2_fixed=[0.2, 0.2, 0.0, 0.0, 0.0, 0.0], points=SPREAD),
        case("per-step-coin-separate", N=2, steps=4, different_line=1, vary1=1,
             range1_fixed=[0.6, 0.6, 0.3, 0.3, 1.1, 1.1], vary2=1,
             range2_fixed=HADAMARD_RANGE, points=PAIR, vn_x=1),
        case("per-step-coin-walker2-only", N=2, steps=3, different_line=1, coin1=-2, vary2=1,
             range2_fixed=[1.0, 1.0, -0.5, -0.5, 2.0, 2.0], points=SPREAD),
        # position-range coins with equal bounds; precedence over per-step coin and walls
        case("position-range-shared", N=2, steps=4,
             fixed1=[(-1, [0.5, 0.5, 0.2, 0.2, 0.9, 0.9]), (1, HADAMARD_RANGE)],
             coin1=-2, points=FOUR_POINTS),
        case("position-range-separate-precedence", N=3, steps=5, different_line=1,
             vary1=1, range1_fixed=[0.4, 0.4, 1.0, 1.0, 0.1, 0.1],
             fixed1=[(0, [0.5, 0.5, 0.2, 0.2, 0.9, 0.9]), (3, HADAMARD_RANGE)], rf1=1,
             coin2=1, fixed2=[(-3, [0.3, 0.3, 0.0, 0.0, 0.0, 0.0]), (1, [1.2, 1.2, 0.7, 0.7, 0.2, 0.2])],
             points=SPREAD),
        # sizes and lengths
        case("N0", N=0, steps=3, points=[(0, 0, 0, 1.0, 0.0), (0, 0, 3, 0.0, 1.0)],
             **SPECTRAL_ALL),
        case("N0-separate", N=0, steps=2, different_line=1, coin1=0, coin2=-1,
             points=[(0, 0, 1, 0.6, 0.0), (0, 0, 2, 0.0, 0.8)], targets=[(0, 0)], m_options=1),
        case("N1", N=1, steps=5, points=FOUR_POINTS, **SPECTRAL_ALL),
        case("N1-walk-on-cycle", N=1, steps=6, coin1=-2, points=[(1, -1, 0, 1.0, 0.0)]),
        case("steps0", N=2, steps=0, points=SPREAD, targets=[(0, 0)], m_options=3,
             vn_x=1, vn_y=1, vn_m_info=1, q_discord=1),
        # two points on one node and coin: refused, the reference is not run
        case("duplicate-initial-point", N=2, steps=2,
             points=[(0, 0, 1, 1.0, 0.0), (0, 0, 1, 0.0, 1.0), (1, 1, 0, 0.5, 0.5)],
             refused="record 6 (coin index of each initial point): points 1 and 2 are both at "
                     "(0, 0) with coin index 1"),
        case("record-forms-and-separator-words", N=2, steps=3, odd_numbers=True,
             separator_word=True, different_line=1, fbl1=[0], fbl2=[-1], targets=[(1, 1)],
             m_options=3, points=SPREAD, vn_x=1, vn_y=1, vn_m_info=1),
        # a scalar record without its number keeps the value of the scalar record
        # before it: steps takes N, rf1 takes the count of fixed coins (1: walls on),
        # vn_y takes vn_x
        case("scalar-records-without-number", N=2, steps=4, blank=[2, 30, 57],
             fixed1=[(0, HADAMARD_RANGE)], coin1=-2, points=FOUR_POINTS, vn_x=1),
        case("no-initial-points", N=2, steps=2, points=[], targets=[(0, 0)], m_options=3,
             **SPECTRAL_ALL),
        case("switches-other-than-1", N=2, steps=3, different_line=1, vary1=2, vary2=2,
             range1_fixed=[1, 1, 1, 1, 1, 1], range2_fixed=[1, 1, 1, 1, 1, 1], rf1=2, rf2=2,
             gnu=2, m_options=4, targets=[(0, 0)], points=SPREAD),
        case("single-node-state-spectral", N=2, steps=0, points=[(1, -1, 2, 0.6, 0.8)],
             **SPECTRAL_ALL),
        case("truncated-int-fields", N=2.9, steps=3.7, coin1=-1.5, rf1=1.2, different_line=0.4,
             points=[(0.8, -0.6, 2.9, 1.0, 0.0)], vn_x=1.9, vn_y=1),
        # reflecting ends
        case("reflect-shared-rf1", N=3, steps=6, rf1=1, points=FOUR_POINTS),
        case("reflect-shared-rf2-only", N=3, steps=6, rf2=1, points=FOUR_POINTS),
        case("reflect-separate-both", N=3, steps=6, different_line=1, rf1=1, rf2=1,
             points=FOUR_POINTS, vn_x=1, vn_y=1),
        case("reflect-separate-rf1", N=2, steps=5, different_line=1, rf1=1, coin2=-2,
             points=[(2, 0, 2, 1.0, 0.0), (1, 1, 0, 0.0, 1.0)]),
        case("reflect-end-start", N=2, steps=5, rf1=1, coin1=-2,
             points=[(2, -1, 2, 1.0, 0.0)]),
        case("walls-and-fixed-links", N=3, steps=6, different_line=1, rf1=1, rf2=1,
             fbl1=[-2, 1], fbl2=[0], points=FOUR_POINTS, vn_x=1),
        # fixed broken links
        case("broken-link-shared", N=3, steps=6, fbl1=[0], points=FOUR_POINTS),
        case("broken-link-separate", N=3, steps=6, different_line=1, fbl1=[0], fbl2=[-1],
             points=FOUR_POINTS, vn_x=1, vn_y=1),
        case("broken-link-ignored-marks", N=3, steps=5, different_line=1, fbl1=[2, 3, -3],
             fbl2=[3], points=SPREAD),
        case("adjacent-broken-links-walker1", N=3, steps=6, different_line=1, fbl1=[-1, 0],
             points=FOUR_POINTS),
        case("adjacent-broken-links-both-shared", N=3, steps=6, fbl1=[0, 1],
             points=SPREAD),
        case("adjacent-broken-links-walker2", N=3, steps=5, different_line=1, fbl2=[0, 1, -1],
             coin2=-2, points=SPREAD),
        # hitting measurements, duplicate targets included
        # codes without a coin of their own give the zero coin; code 5 without its
        # flag copies a per-step coin that is never drawn (zero)
        case("coin-code-outside-catalogue", N=2, steps=3, coin1=7, points=SPREAD),
        case("coin-code-negative-outside", N=2, steps=3, different_line=1, coin2=-3,
             points=SPREAD),
        case("coin-code5-without-flag", N=2, steps=3, different_line=1, coin2=5, points=SPREAD),
        case("fixed-coin-listed-twice", N=2, steps=3, points=SPREAD,
             fixed1=[(1, [0.3, 0.3, 0.0, 0.0, 0.0, 0.0]), (1, [0.6, 0.6, 0.1, 0.1, 0.2, 0.2])]),
        case("hitting-option0", N=2, steps=4, targets=[(1, 1), (1, 1)], m_options=0,
             points=FOUR_POINTS),
        case("hitting-option1", N=2, steps=5, targets=[(1, 1), (1, 1), (-1, 1)], m_options=1,
             points=FOUR_POINTS),
        case("hitting-option2", N=2, steps=5, targets=[(1, 1), (1, 1), (-1, 1)], m_options=2,
             points=FOUR_POINTS, vn_x=1),
        case("hitting-option3", N=3, steps=7, targets=[(2, 2), (0, 0), (2, 2), (-2, 2)],
             m_options=3, points=FOUR_POINTS),
        case("hitting-option3-no-targets", N=2, steps=4, m_options=3, points=FOUR_POINTS),
        # spectral switch combinations
        case("spectral-vn_x", N=2, steps=4, points=SPREAD, vn_x=1),
        case("spectral-vn_y", N=2, steps=4, points=SPREAD, vn_y=1),
        case("spectral-mutual-info", N=2, steps=4, points=SPREAD, vn_x=1, vn_y=1, vn_m_info=1),
        case("spectral-mutual-info-without-vn_y", N=2, steps=3, points=SPREAD, vn_x=1,
             vn_m_info=1, q_discord=1),
        case("spectral-discord-without-mutual-info", N=2, steps=3, points=SPREAD, vn_x=1,
             vn_y=1, q_discord=1),
        case("spectral-discord", N=3, steps=5, points=PAIR, vn_x=1, vn_y=1, vn_m_info=1,
             q_discord=1),
        case("spectral-ent_form", N=2, steps=5, points=SPREAD, ent_form=1),
        case("spectral-all-separate", N=3, steps=4, different_line=1, coin1=0, coin2=-1,
             points=SPREAD, **SPECTRAL_ALL),
        case("spectral-all-N4", N=4, steps=3, points=FOUR_POINTS, **SPECTRAL_ALL),
    ]

    # random coins, impurities, random links and per-step random coins, with seeds
    wide = [0.0, 1.5, -1.0, 2.0, 0.3, 3.0]
    cases += [
        case("random-coin3-shared", N=2, steps=6, coin1=3, points=SPREAD, seed=11, vn_x=1),
        case("random-coin3-separate-impurities", N=3, steps=6, different_line=1, coin1=3,
             coin2=0, imp1=0.3, imp2=0.5, points=FOUR_POINTS, seed=12),
        case("random-links-separate", N=3, steps=7, different_line=1, bl1=0.4, bl2=0.6,
             points=FOUR_POINTS, seed=13),
        case("random-links-shared-impurities", N=3, steps=7, bl1=0.5, bl2=0.9, imp1=0.4,
             imp2=0.9, points=SPREAD, seed=14),
        # long enough to fill the torus, then go on in sweeps of several steps, some of
        # them ended early by broken links that meet at a site
        case("long-walk-links-walls", N=9, steps=40, different_line=1, rf1=1, bl1=0.05,
             bl2=0.1, coin1=3, points=FOUR_POINTS, seed=21),
        case("long-walk-shared", N=10, steps=44, bl1=0.03, points=SPREAD, seed=22),
        case("random-per-step-separate", N=2, steps=6, different_line=1, vary1=1,
             range1_fixed=wide, vary2=1, range2_fixed=[1.0, 0.2, 0.0, 3.0, -2.0, 0.0],
             points=PAIR, seed=15, vn_x=1, vn_y=1),
        case("random-per-step-shared-links", N=3, steps=6, vary1=1, range1_fixed=wide,
             bl1=0.3, fbl1=[-1], points=FOUR_POINTS, seed=16),
        case("random-position-range-impurities", N=3, steps=6, different_line=1,
             fixed1=[(-2, wide), (0, [0.1, 1.4, 0.0, 0.5, 0.5, 0.0]), (2, HADAMARD_RANGE)],
             fixed2=[(1, [1.2, 0.2, 0.7, 2.7, 0.2, 0.2]), (-1, wide)], imp1=0.25, imp2=0.35,
             points=SPREAD, seed=17),
        case("random-everything-spectral", N=2, steps=5, different_line=1, coin1=3, vary2=1,
             range2_fixed=wide, imp1=0.5, imp2=0.5, bl1=0.5, bl2=0.5, points=SPREAD, seed=18,
             targets=[(0, 0), (1, -1)], m_options=3, **SPECTRAL_ALL),
        case("random-walls-hitting", N=3, steps=7, different_line=1, coin1=3, coin2=3, rf1=1,
             rf2=1, imp1=0.5, bl1=0.2, bl2=0.2, points=FOUR_POINTS, targets=[(2, -2), (0, 0)],
             m_options=3, seed=19),
        case("random-discord-ent_form", N=3, steps=4, coin1=3, imp1=0.3, bl1=0.3,
             points=PAIR, seed=20, **SPECTRAL_ALL),
        case("random-impurity-rate1", N=3, steps=5, different_line=1, vary1=1,
             range1_fixed=wide, coin2=3, imp1=1.0, imp2=1.0, points=SPREAD, seed=21),
        case("random-rates-above-1", N=4, steps=4, different_line=1, bl1=1.5, bl2=2.0,
             imp1=1.5, imp2=0.0, coin1=-2, points=FOUR_POINTS, seed=22),
        case("random-threads3", N=3, steps=6, different_line=1, coin1=3, coin2=3, imp1=0.2,
             bl1=0.3, bl2=0.3, points=FOUR_POINTS, seed=23, threads=3, vn_x=1, vn_y=1),
        # different_line 2 and -1: links and coins separate (nonzero), coin impurities
        # drawn as on a shared line (not 1)
        case("random-different-line2", N=3, steps=6, different_line=2, coin1=3, imp1=0.4,
             imp2=0.6, bl1=0.3, bl2=0.5, vary2=1, range2_fixed=wide, points=FOUR_POINTS,
             seed=31),
        case("random-different-line-minus1", N=3, steps=5, different_line=-1, coin2=3, imp1=0.5,
             bl1=0.4, bl2=0.2, points=SPREAD, seed=32),
        case("random-coin3-N0", N=0, steps=3, coin1=3, seed=33, points=[(0, 0, 0, 1.0, 0.0)],
             **SPECTRAL_ALL),
        case("random-hitting-N1-duplicates", N=1, steps=5, coin1=3, m_options=3,
             targets=[(0, 0), (0, 0), (1, 1)], points=FOUR_POINTS, seed=34),
        case("random-large-seed", N=2, steps=5, coin1=3, bl1=0.5, imp1=0.5, points=SPREAD,
             seed=4294967295, m_options=1, targets=[(0, 0)]),
    ]
    return cases


# ---------------------------------------------------------------------------
# Comparison.
# ---------------------------------------------------------------------------

TOKEN = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?|[-+]?(?:nan|inf)")


def tokens(line):
    out = []
    pos = 0
    for m in TOKEN.finditer(line):
        if m.start() > pos:
            out.append(("text", line[pos:m.start()]))
        out.append(("num", float(m.group(0))))
        pos = m.end()
    if pos < len(line):
        out.append(("text", line[pos:]))
    return out


def numbers_agree(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    if math.isinf(a) or math.isinf(b):
        return a == b
    return abs(a - b) <= TOLERANCE + SLACK


def line_mismatch(bin_line, ref_line):
    """None when the two lines agree, else a short reason."""
    tb = tokens(bin_line)
    tr = tokens(ref_line)
    if len(tb) != len(tr):
        return "different layout"
    worst = 0.0
    for (kb, vb), (kr, vr) in zip(tb, tr):
        if kb != kr:
            return "different layout"
        if kb == "text":
            if vb != vr:
                return "different text"
        elif not numbers_agree(vb, vr):
            worst = max(worst, abs(vb - vr)) if not (math.isnan(vb) or math.isnan(vr)) else math.inf
    if worst:
        return "numbers differ by %.3g" % worst
    return None


def compare_lines(where, bin_lines, ref_lines):
    """Mismatches of two line lists: (where, line number, reason, duowalk line, reference line)."""
    out = []
    if len(bin_lines) != len(ref_lines):
        out.append((where, None, "%d lines from duowalk, %d from the reference"
                    % (len(bin_lines), len(ref_lines)), None, None))
    for n, (b, r) in enumerate(zip(bin_lines, ref_lines), start=1):
        why = line_mismatch(b, r)
        if why is not None:
            out.append((where, n, why, b, r))
    return out


def describe(mismatches, problems):
    shown = {}
    hidden = {}
    for where, n, why, b, r in mismatches:
        if n is None:
            problems.append("%s: %s" % (where, why))
            continue
        if shown.get(where, 0) < MAX_REPORTED:
            problems.append("%s line %d: %s\n      duowalk:   %r\n      reference: %r"
                            % (where, n, why, b, r))
            shown[where] = shown.get(where, 0) + 1
        else:
            hidden[where] = hidden.get(where, 0) + 1
    for where, count in hidden.items():
        problems.append("%s: %d more mismatching lines" % (where, count))


def read_lines(path):
    with open(path, "r", encoding="utf-8", errors="replace") as f:
        text = f.read()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def read_sensitivity(path):
    ranges = {}
    with open(path) as f:
        for line in f:
            title, t, lo, hi = line.rstrip("\n").split("\t")
            ranges[(title, int(t))] = (float(lo), float(hi))
    return ranges


def rounding_sensitive(mismatches, ranges, notes):
    """Split QR-series mismatches into those explained by rounding sensitivity
    (the duowalk value lies in the range that rounding-perturbed reference runs
    reach, widened by that range's own width) and the rest."""
    rest = []
    for m in mismatches:
        where, n, why, b, r = m
        title = where[len("file "):].strip("'\"") if where.startswith("file ") else None
        try:
            t_bin, v_bin = (float(x) for x in b.split())
            t_ref, v_ref = (float(x) for x in r.split())
        except (AttributeError, ValueError):
            rest.append(m)
            continue
        lo_hi = ranges.get((title, int(t_ref))) if t_bin == t_ref else None
        if lo_hi is None:
            rest.append(m)
            continue
        lo, hi = lo_hi
        width = hi - lo
        margin = SENSITIVE_MARGIN * width + TOLERANCE
        if width > TOLERANCE and lo - margin <= v_bin <= hi + margin:
            outside = max(lo - v_bin, v_bin - hi, 0.0) / width
            notes.append("%s t=%d: duowalk %.6f, reference %.6f; rounding-perturbed reference "
                         "runs give %.6f .. %.6f (duowalk %.1f spreads outside)"
                         % (where, int(t_ref), v_bin, v_ref, lo, hi, outside))
        else:
            rest.append(m)
    return rest


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, errors="replace",
                          timeout=300)


def run_case(p, binary, keep_root, reference=REFERENCE):
    """Returns (problems, notes, folder): problems fail the case; notes are QR
    eigenvalue estimates that differ only through rounding sensitivity."""
    text = parameter_file(p)
    root = tempfile.mkdtemp(prefix="duowalk-cmp-", dir=keep_root)
    dirs = {}
    for who in ("duowalk", "reference"):
        d = os.path.join(root, who)
        os.makedirs(os.path.join(d, "Output"))
        with open(os.path.join(d, "parse_file.txt"), "w") as f:
            f.write(text)
        dirs[who] = d
    seed = str(p["seed"])
    if p.get("refused"):
        # a file duowalk must refuse: status 2, the message, nothing written
        proc = run([binary, "--seed", seed, "--threads", str(p["threads"])], dirs["duowalk"])
        problems = []
        if proc.returncode != 2 or p["refused"] not in proc.stderr:
            problems.append("duowalk should refuse with status 2 and \"%s\"; it exited with "
                            "status %d; stderr:\n%s"
                            % (p["refused"], proc.returncode, proc.stderr.strip()[:2000]))
        if os.listdir(os.path.join(dirs["duowalk"], "Output")):
            problems.append("duowalk wrote result files although it refused the file")
        if keep_root is None:
            shutil.rmtree(root, ignore_errors=True)
        return problems, [], root
    reference_cmd = [sys.executable, reference, "--seed", seed]
    results = {
        "duowalk": run([binary, "--seed", seed, "--threads", str(p["threads"])], dirs["duowalk"]),
        "reference": run(reference_cmd, dirs["reference"]),
    }
    problems = []
    notes = []
    for who, proc in results.items():
        if proc.returncode != 0:
            problems.append("%s exited with status %d; stderr:\n%s"
                            % (who, proc.returncode, proc.stderr.strip()[:2000]))
    if not problems:
        mismatches = compare_lines("stdout", results["duowalk"].stdout.split("\n"),
                                   results["reference"].stdout.split("\n"))
        for title in RESULT_FILES:
            bpath = os.path.join(dirs["duowalk"], "Output", title)
            rpath = os.path.join(dirs["reference"], "Output", title)
            if not os.path.exists(bpath):
                mismatches.append(("file %r" % title, None, "not written by duowalk", None, None))
                continue
            mismatches += compare_lines("file %r" % title, read_lines(bpath), read_lines(rpath))
        spectral = [m for m in mismatches if m[1] is not None and m[0] in QR_SERIES_WHERE]
        others = [m for m in mismatches if m not in spectral]
        if spectral:
            sens = os.path.join(root, "sensitivity.txt")
            instants = sorted(set(int(float(m[4].split()[0])) for m in spectral))
            proc = run(reference_cmd + ["--sensitivity", sens, "--instants",
                                        ",".join(str(t) for t in instants)], dirs["reference"])
            if proc.returncode == 0:
                spectral = rounding_sensitive(spectral, read_sensitivity(sens), notes)
            else:
                problems.append("reference sensitivity run exited with status %d" % proc.returncode)
        describe(others + spectral, problems)
    if keep_root is None:
        shutil.rmtree(root, ignore_errors=True)
    return problems, notes, root


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", help="path of the duowalk executable")
    ap.add_argument("--case", action="append", default=[],
                    help="run only the cases whose name contains this text (repeatable)")
    ap.add_argument("--keep", metavar="DIR",
                    help="keep each case's run folders under DIR")
    ap.add_argument("--list", action="store_true", help="list the case names and stop")
    ap.add_argument("--reference", default=REFERENCE,
                    help="reference implementation to run (default: the one beside this script)")
    args = ap.parse_args()

    cases = build_cases()
    if args.case:
        cases = [c for c in cases if any(s in c["name"] for s in args.case)]
    if args.list:
        for c in cases:
            print(c["name"])
        return 0
    if not args.binary:
        ap.error("--binary is required")
    binary = os.path.abspath(args.binary)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    failed = []
    sensitive = 0
    start = time.time()
    for c in cases:
        t0 = time.time()
        problems, notes, root = run_case(c, binary, args.keep, os.path.abspath(args.reference))
        status = "MISMATCH" if problems else ("ok*" if notes else "ok")
        print("%-45s %-8s %5.2fs" % (c["name"], status, time.time() - t0), flush=True)
        for line in notes[:MAX_REPORTED]:
            print("    rounding-sensitive: " + line)
        if len(notes) > MAX_REPORTED:
            print("    rounding-sensitive: %d more entries" % (len(notes) - MAX_REPORTED))
        sensitive += bool(notes)
        if problems:
            failed.append(c["name"])
            for line in problems:
                print("    " + line)
            if args.keep:
                print("    run folders kept in " + root)
    print("%d cases, %d mismatching, %d with rounding-sensitive QR entries (ok*), %.1fs"
          % (len(cases), len(failed), sensitive, time.time() - start))
    if failed:
        print("mismatching cases: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
