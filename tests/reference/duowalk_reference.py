#!/usr/bin/env python3
"""Plain, literal re-implementation of the duowalk two-walker quantum walk.

It reads parse_file.txt in the current folder, prints the parameter echo, the
progress lines and the final total probability on standard output, and writes the
22 result files under Output/.  Every routine follows the walk's rules step by
step, in the same loop orders and with the same floating-point operations, so
that its numbers can be set against the C++ program's: it is a test oracle, not a
fast simulator.  Standard library only; the random numbers come from the C
library's rand()/srand() through ctypes so that a seed gives the same draws.

Usage: duowalk_reference.py [--seed S] [--sensitivity PATH [--trials K] [--instants T,...]]

--sensitivity PATH also writes, for every spectral series entry (of the listed
instants only, with --instants), the range of values the same computation gives
when its matrices and every QR iterate are perturbed at rounding size (K trials,
default 8): "title<TAB>t<TAB>low<TAB>high" lines.  The unshifted QR iteration
on a rank-deficient density matrix can turn rounding differences into changes far
above 1e-6, so a comparison needs this range to tell rounding from faults.
"""

import ctypes
import math
import os
import random
import re
import sys
import time

PI = 3.141592653589793
HALF_PI = 1.5707963267948966
EDGES = 4

# ---------------------------------------------------------------------------
# Random numbers: the C library generator, one call per number.
# ---------------------------------------------------------------------------

_libc = ctypes.CDLL("libc.so.6")
_libc.rand.restype = ctypes.c_int
_libc.rand.argtypes = []
_libc.srand.restype = None
_libc.srand.argtypes = [ctypes.c_uint]


def random_0_1():
    return float(_libc.rand()) / 2147483647.0


# ---------------------------------------------------------------------------
# Complex numbers and dense column-major matrices.
# Python's complex product is (a.re*b.re - a.im*b.im, a.re*b.im + a.im*b.re),
# the same two roundings as the hand-written complex product.
# ---------------------------------------------------------------------------


def c_abs_sq(a):
    return a.real * a.real + a.imag * a.imag


def c_conj(a):
    return complex(a.real, -a.imag)


def c_angle(a):
    # phase angle in (-pi, pi], built from atan as the walk does
    angle = 0.0
    if a.real > 0:
        angle = math.atan(a.imag / a.real)
    if a.real < 0 and a.imag >= 0:
        angle = math.atan(a.imag / a.real) + PI
    if a.real < 0 and a.imag < 0:
        angle = math.atan(a.imag / a.real) - PI
    if a.real == 0 and a.imag > 0:
        angle = HALF_PI
    if a.real == 0 and a.imag < 0:
        angle = -HALF_PI
    return angle


class Matrix:
    __slots__ = ("rows", "cols", "data")

    def __init__(self, rows, cols):
        self.rows = rows
        self.cols = cols
        self.data = [0j] * (rows * cols)

    def get(self, r, c):
        return self.data[r + self.rows * c]

    def set(self, r, c, v):
        self.data[r + self.rows * c] = v


def new_matrix(rows, cols):
    return Matrix(rows, cols)


def reset_matrix(m):
    m.data = [0j] * (m.rows * m.cols)


def identity(m):
    for i in range(m.cols):
        m.data[i + m.rows * i] = complex(1.0, 0.0)


def copy_matrix(d, a):
    ar = a.rows
    dr = d.rows
    ad = a.data
    dd = d.data
    for i in range(a.rows):
        for j in range(a.cols):
            dd[i + dr * j] = ad[i + ar * j]


def matrix_mult(d, a, b):
    # D(i, j) = sum over k, in increasing k, of A(i, k) * B(k, j)
    ar = a.rows
    ac = a.cols
    br = b.rows
    dr = d.rows
    ad = a.data
    bd = b.data
    dd = d.data
    for i in range(ar):
        for j in range(b.cols):
            s = 0j
            bj = br * j
            for k in range(ac):
                s = s + ad[i + ar * k] * bd[k + bj]
            dd[i + dr * j] = s


def matrix_sum(d, a, b):
    for i in range(a.rows):
        for j in range(b.cols):
            d.data[i + d.rows * j] = a.data[i + a.rows * j] + b.data[i + b.rows * j]


def c_times_matrix(d, a, z):
    for i in range(d.rows):
        for j in range(d.cols):
            d.data[i + d.rows * j] = z * a.data[i + a.rows * j]


def matrix_adjoint(d, a):
    for i in range(d.rows):
        for j in range(d.cols):
            d.data[i + d.rows * j] = c_conj(a.data[j + a.rows * i])


def vector_norm_sq(v):
    s = 0.0
    for r in range(v.rows):
        s = s + c_abs_sq(v.data[r])
    return s


# ---------------------------------------------------------------------------
# Householder QR eigenvalue iteration and spectral entropy.
# ---------------------------------------------------------------------------


def copy_sub_matrix(a, rr, cr):
    out = new_matrix(rr[1] - rr[0] + 1, cr[1] - cr[0] + 1)
    for x in range(out.rows):
        for y in range(out.cols):
            out.set(x, y, a.get(rr[0] + x, cr[0] + y))
    return out


def I_diag_B(h, n):
    # the n x n identity with the reflector h in its bottom-right block
    b = new_matrix(n, n)
    identity(b)
    for x in range(h.rows):
        for y in range(h.cols):
            b.set(n - h.rows + x, n - h.cols + y, h.get(x, y))
    return b


def Householder_matrix(h, x):
    # H = I - 2 v v^H / (v^H v), v = x + e^(i theta) |x| e0: sends x onto the first axis
    theta = c_angle(x.data[0])
    r = math.sqrt(vector_norm_sq(x))
    m = x.rows
    v = new_matrix(m, 1)
    w = new_matrix(1, m)
    copy_matrix(v, x)
    v.data[0] = v.data[0] + complex(math.cos(theta), math.sin(theta)) * complex(r, 0.0)
    g = vector_norm_sq(v)
    matrix_adjoint(w, v)
    matrix_mult(h, v, w)
    f = -2.0 / g if g != 0 else 0.0
    c_times_matrix(h, h, complex(f, 0.0))
    for i in range(h.rows):
        z = h.data[i + h.rows * i]
        h.data[i + h.rows * i] = complex(z.real + 1.0, z.imag)


def QR_decomposition(a):
    # unitary Q with Q*A upper triangular, built from embedded reflectors
    n = a.cols
    r = new_matrix(a.rows, a.cols)
    t1 = new_matrix(a.rows, a.cols)
    t2 = new_matrix(a.rows, a.cols)
    q = new_matrix(a.rows, a.cols)
    copy_matrix(r, a)
    identity(q)
    for k in range(n):
        x = copy_sub_matrix(r, (k, n - 1), (k, k))
        h = new_matrix(n - k, n - k)
        Householder_matrix(h, x)
        b = I_diag_B(h, n)
        matrix_mult(t1, b, r)
        copy_matrix(r, t1)
        matrix_mult(t2, b, q)
        copy_matrix(q, t2)
    return q


def cost_function(m):
    s = 0.0
    for i in range(m.cols):
        s = s + c_abs_sq(m.data[i + m.rows * i])
    return s


STOP_COST = math.pow(10, -5)
NEGLIGIBLE = math.pow(10, -10)

# Rounding-sensitivity probe: when set (a random.Random), every matrix handed to
# the QR drivers, and every iterate they form, is moved by a Hermitian
# perturbation of rounding size.  The unshifted iteration on a rank-deficient
# density matrix can amplify such perturbations far beyond 1e-6, so this measures
# how far apart two correct implementations that round differently may land.
_perturb_rng = None


def perturbed(a):
    # Every element that links two non-empty rows moves by a rounding-size amount
    # of the largest element.  An all-zero row and column (a position without
    # amplitude) stays exactly zero, as it does under any order of operations;
    # an element between two occupied positions may be zero here yet carry
    # cancellation noise in another implementation, so it moves too.
    if _perturb_rng is None:
        return a
    n = a.rows
    out = new_matrix(n, a.cols)
    out.data = list(a.data)
    scale = 0.0
    for z in a.data:
        scale = max(scale, abs(z.real), abs(z.imag))
    live = [any(a.get(i, j) != 0 or a.get(j, i) != 0 for j in range(n)) for i in range(n)]
    sigma = scale * 2.0 ** -52
    g = _perturb_rng.gauss
    for i in range(n):
        if not live[i]:
            continue
        for j in range(i, n):
            if not live[j]:
                continue
            z = a.get(i, j)
            if i == j:
                out.set(i, i, complex(z.real + g(0.0, sigma), z.imag))
            else:
                d = complex(g(0.0, sigma), g(0.0, sigma))
                out.set(i, j, z + d)
                out.set(j, i, c_conj(z + d))
    return out


def QR_algorithm(a):
    # unshifted QR iteration; stops once the diagonal moves by at most 1e-5
    a = perturbed(a)
    n = a.cols
    e = new_matrix(n, n)
    t = new_matrix(n, n)
    ak = new_matrix(n, n)
    neg = new_matrix(n, n)
    diff = new_matrix(n, n)
    qh = new_matrix(n, n)
    copy_matrix(ak, a)
    for _ in range(50):
        q = QR_decomposition(ak)
        matrix_adjoint(qh, q)
        matrix_mult(e, q, ak)
        matrix_mult(t, e, qh)
        c_times_matrix(neg, ak, complex(-1.0, 0.0))
        copy_matrix(ak, perturbed(t))
        matrix_sum(diff, neg, t)
        cost = cost_function(diff)
        if cost <= STOP_COST:
            break
    for i in range(e.cols):
        z = e.data[i + e.rows * i]
        e.data[i + e.rows * i] = complex(-z.real, -z.imag)
    return e


def QR_algorithm2(a, d, v):
    # 500 iterations, also accumulating the unitary factor (eigenvector rows)
    a = perturbed(a)
    n = a.cols
    w = new_matrix(a.cols, a.rows)
    identity(w)
    copy_matrix(v, w)
    ak = new_matrix(n, n)
    m = new_matrix(n, n)
    qh = new_matrix(n, n)
    copy_matrix(ak, a)
    for _ in range(500):
        q = QR_decomposition(ak)
        matrix_adjoint(qh, q)
        matrix_mult(w, q, v)
        copy_matrix(v, w)
        matrix_mult(d, q, ak)
        matrix_mult(m, d, qh)
        copy_matrix(ak, perturbed(m))
    for i in range(d.cols):
        z = d.data[i + d.rows * i]
        d.data[i + d.rows * i] = complex(-z.real, -z.imag)


def entropy(m):
    # -sum |d| ln |d| over the diagonal elements that are not negligible
    s = 0.0
    for i in range(m.cols):
        p = c_abs_sq(m.data[i + m.rows * i])
        if p <= NEGLIGIBLE:
            continue
        a = math.sqrt(p)
        s = s - a * math.log(a)
    return s


# ---------------------------------------------------------------------------
# Simulation context.
# ---------------------------------------------------------------------------


class Context:
    pass


ctx = Context()


def biject(i, j):
    return (i + ctx.N) * ctx.Nodes1D + (j + ctx.N)


def bijinv(n):
    r = n % ctx.Nodes1D
    return ((n - r) // ctx.Nodes1D - ctx.N, r - ctx.N)


def new_state():
    return [0j] * (ctx.Nodes * EDGES)


def prob_test(s):
    total = 0.0
    for n in range(ctx.Nodes):
        for k in range(EDGES):
            total = total + c_abs_sq(s[EDGES * n + k])
    return total


def copy_state(dst, src):
    dst[:] = src


def copy_state_normalized(dst, src, t):
    f = math.sqrt(ctx.norm_factor[t])
    for idx in range(ctx.Nodes * EDGES):
        z = src[idx]
        dst[idx] = complex(z.real / f, z.imag / f)


def sum_prop_pos(s):
    for n in range(ctx.Nodes):
        p = 0.0
        for k in range(EDGES):
            p = p + c_abs_sq(s[EDGES * n + k])
        ctx.P[n] = p


def P_av_actualization():
    for n in range(ctx.Nodes):
        ctx.P_av[n] = ctx.P_av[n] + ctx.P[n]


def initialize_global_variables():
    N = ctx.N
    ctx.Nodes1D = 2 * N + 1
    ctx.Nodes2D = ctx.Nodes1D * ctx.Nodes1D
    ctx.Nodes = ctx.Nodes2D
    n1 = ctx.Nodes1D
    steps = ctx.steps
    ctx.rho_c = new_matrix(EDGES, EDGES)
    ctx.X_p = new_matrix(n1, n1)
    ctx.Y_p = new_matrix(n1, n1)
    ctx.Y_pos = new_matrix(n1, n1)
    ctx.randomt_1 = new_matrix(2, 2)
    ctx.randomt_2 = new_matrix(2, 2)
    ctx.P_av = [0.0] * ctx.Nodes
    ctx.P = [0.0] * ctx.Nodes
    for name in ("S_c", "H_c", "S_x", "S_y", "S_y_pi", "E_f", "H_x", "H_y", "H_xy",
                 "I_xy", "quantum_discord", "Iv_xy", "mean_x", "mean_y", "xy_cov",
                 "mean_dist", "measure_prob", "one_shot_prob_hit", "av_hitting_time",
                 "first_time_hit", "concurrent_hit_time"):
        setattr(ctx, name, [0.0] * steps)
    ctx.norm_factor = [1.0] * steps
    ctx.coins_w1 = [new_matrix(2, 2) for _ in range(n1)]
    ctx.coins_w2 = [new_matrix(2, 2) for _ in range(n1)]
    ctx.shift_cond = [[0] * (2 * EDGES) for _ in range(ctx.Nodes)]
    ctx.shift_cond_altered = [[0] * (2 * EDGES) for _ in range(ctx.Nodes)]
    shift2D()
    ctx.pos_coin = [[0, 0] for _ in range(n1)]
    ctx.pos_coin_altered = [[0, 0] for _ in range(n1)]
    ctx.s1 = new_state()
    ctx.s2 = new_state()


# ---------------------------------------------------------------------------
# Shift table: open line, closure into cycles, working copy.
# Coin index k = 2 c1 + c2; component 0 moves its walker to +1, 1 to -1.
# ---------------------------------------------------------------------------

MOVE_W1 = (1, 1, -1, -1)
MOVE_W2 = (1, -1, 1, -1)


def shift2D():
    N = ctx.N
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            row = ctx.shift_cond[biject(i, j)]
            for k in range(EDGES):
                row[2 * k] = biject(i + MOVE_W1[k], j + MOVE_W2[k])
                row[2 * k + 1] = k


def circ():
    # every move that leaves -N..N wraps round to the other end of the line
    N = ctx.N
    size = 2 * N + 1

    def wrap(x):
        if x > N:
            return x - size
        if x < -N:
            return x + size
        return x

    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            row = ctx.shift_cond[biject(i, j)]
            for k in range(EDGES):
                row[2 * k] = biject(wrap(i + MOVE_W1[k]), wrap(j + MOVE_W2[k]))
                row[2 * k + 1] = k


def copy_shift_cond():
    for n in range(ctx.Nodes):
        ctx.shift_cond_altered[n][:] = ctx.shift_cond[n]


def broken_link_1st_walker(a, _b, _c):
    # walker 1 cannot cross a <-> a+1: it stays and its coin component flips
    N = ctx.N
    table = ctx.shift_cond_altered
    for j in range(-N, N + 1):
        row = table[biject(a, j)]
        for k in range(EDGES):
            c = row[2 * k + 1]
            if c == 0 or c == 1:
                y = bijinv(row[2 * k])[1]
                row[2 * k + 1] = c + 2
                row[2 * k] = biject(a, y)
        row = table[biject(a + 1, j)]
        for k in range(EDGES):
            c = row[2 * k + 1]
            if c == 2 or c == 3:
                y = bijinv(row[2 * k])[1]
                row[2 * k + 1] = c - 2
                row[2 * k] = biject(a + 1, y)


def broken_link_2nd_walker(_a, b, _c):
    N = ctx.N
    table = ctx.shift_cond_altered
    for i in range(-N, N + 1):
        row = table[biject(i, b)]
        for k in range(EDGES):
            c = row[2 * k + 1]
            if c == 0 or c == 2:
                x = bijinv(row[2 * k])[0]
                row[2 * k + 1] = c + 1
                row[2 * k] = biject(x, b)
        row = table[biject(i, b + 1)]
        for k in range(EDGES):
            c = row[2 * k + 1]
            if c == 1 or c == 3:
                x = bijinv(row[2 * k])[0]
                row[2 * k + 1] = c - 1
                row[2 * k] = biject(x, b + 1)


def link_impurities():
    N = ctx.N
    if ctx.different_line == 0:
        for a in range(1 - N, N - 1):
            r = random_0_1()
            if r < ctx.index_brokenlink_imp_1 or ctx.ib[a + N] == 1:
                broken_link_1st_walker(a, 0, 0)
                broken_link_2nd_walker(0, a, 0)
    else:
        for a in range(1 - N, N - 1):
            r = random_0_1()
            if r < ctx.index_brokenlink_imp_1 or ctx.ib[a + N] == 1:
                broken_link_1st_walker(a, 0, 0)
        for a in range(1 - N, N - 1):
            r = random_0_1()
            if r < ctx.index_brokenlink_imp_2 or ctx.jb[a + N] == 1:
                broken_link_2nd_walker(0, a, 0)


# ---------------------------------------------------------------------------
# Coins.
# ---------------------------------------------------------------------------


def three_angle_coin(m, theta, phi, psi):
    # U = [[e^(i psi) cos t, e^(i phi) sin t], [e^(-i phi) sin t, -e^(-i psi) cos t]]
    ct = math.cos(theta)
    st = math.sin(theta)
    m.set(0, 0, complex(math.cos(psi), math.sin(psi)) * complex(ct, 0.0))
    m.set(0, 1, complex(math.cos(phi), math.sin(phi)) * complex(st, 0.0))
    m.set(1, 0, complex(math.cos(phi), -math.sin(phi)) * complex(st, 0.0))
    m.set(1, 1, complex(math.cos(psi), -math.sin(psi)) * complex(-1.0 * ct, 0.0))


def Hadamard1D(m):
    h = 1.0 / math.sqrt(2.0)
    m.set(0, 0, complex(h, m.get(0, 0).imag))
    m.set(0, 1, complex(h, m.get(0, 1).imag))
    m.set(1, 0, complex(h, m.get(1, 0).imag))
    m.set(1, 1, complex(-1.0 / math.sqrt(2.0), m.get(1, 1).imag))


def Grover1D(m):
    m.set(0, 0, complex(0.0, m.get(0, 0).imag))
    m.set(0, 1, complex(1.0, m.get(0, 1).imag))
    m.set(1, 0, complex(1.0, m.get(1, 0).imag))
    m.set(1, 1, complex(0.0, m.get(1, 1).imag))


def reflect_coin_1D(m):
    m.set(0, 0, 0j)
    m.set(0, 1, complex(1.0, 0.0))
    m.set(1, 0, complex(1.0, 0.0))
    m.set(1, 1, 0j)


def random_matrix_1D(m):
    r1 = random_0_1()
    r2 = random_0_1()
    r3 = random_0_1()
    psi = r1 * PI / 2
    phi = r2 * PI / 2
    theta = r3 * PI / 2
    three_angle_coin(m, theta, phi, psi)


def ranged_random_coin(rec, m):
    r1 = random_0_1()
    theta = rec[0] + r1 * (rec[1] - rec[0])
    r2 = random_0_1()
    phi = rec[2] + r2 * (rec[3] - rec[2])
    r3 = random_0_1()
    psi = rec[4] + r3 * (rec[5] - rec[4])
    three_angle_coin(m, theta, phi, psi)


def choose_coin(k, walker):
    # walker = 0 or 1: build that walker's coin at position index k
    m = new_matrix(2, 2)
    code = ctx.pos_coin_altered[k][walker]
    if code == -2:
        identity(m)
    elif code == -1:
        reflect_coin_1D(m)
    elif code == 0:
        Hadamard1D(m)
    elif code == 1:
        Grover1D(m)
    elif code == 3:
        random_matrix_1D(m)
    elif code == 4:
        ranged_random_coin((ctx.range1 if walker == 0 else ctx.range2)[k], m)
    elif code == 5:
        copy_matrix(m, ctx.randomt_1 if walker == 0 else ctx.randomt_2)
    return m


def copy_position_coin():
    for k in range(ctx.Nodes1D):
        ctx.pos_coin_altered[k][0] = ctx.pos_coin[k][0]
        ctx.pos_coin_altered[k][1] = ctx.pos_coin[k][1]


def coin_impurities():
    N = ctx.N
    if ctx.different_line == 1:
        for x in range(-N + 1, N):
            k = x + N
            r = random_0_1()
            if r < ctx.index_coin_imp_1:
                ctx.pos_coin_altered[k][0] = 3
            r2 = random_0_1()
            if r2 < ctx.index_coin_imp_2:
                ctx.pos_coin_altered[k][1] = 3
    else:
        for x in range(-N + 1, N):
            k = x + N
            r = random_0_1()
            if r < ctx.index_coin_imp_1:
                ctx.pos_coin_altered[k][0] = 3
                ctx.pos_coin_altered[k][1] = 3


def kron_A_B(a, b):
    # joint coin element (2a+b, 2c+d) = A(a, c) B(b, d)
    m = new_matrix(4, 4)
    for ra in range(2):
        for rb in range(2):
            for ca in range(2):
                for cb in range(2):
                    m.set(2 * ra + rb, 2 * ca + cb, a.get(ra, ca) * b.get(rb, cb))
    return m


def coin2D(cur, scratch):
    N = ctx.N
    copy_position_coin()
    coin_impurities()
    for x in range(-N, N + 1):
        k = x + N
        if ctx.different_line != 0:
            ctx.coins_w1[k] = choose_coin(k, 0)
            ctx.coins_w2[k] = choose_coin(k, 1)
        else:
            a = choose_coin(k, 0)
            ctx.coins_w1[k] = a
            ctx.coins_w2[k] = a
    vec = new_matrix(4, 1)
    out = new_matrix(4, 1)
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            n = biject(i, j)
            coin = kron_A_B(ctx.coins_w1[i + N], ctx.coins_w2[j + N])
            vec.data[:] = cur[EDGES * n:EDGES * n + EDGES]
            matrix_mult(out, coin, vec)
            scratch[EDGES * n:EDGES * n + EDGES] = out.data
    copy_state(cur, scratch)


# ---------------------------------------------------------------------------
# Evolution step.
# ---------------------------------------------------------------------------


def step(cur, buf):
    copy_shift_cond()
    link_impurities()
    if ctx.varying_coin_each_step_1 == 1:
        ranged_random_coin(ctx.range1_fixed, ctx.randomt_1)
    if ctx.varying_coin_each_step_2 == 1:
        ranged_random_coin(ctx.range2_fixed, ctx.randomt_2)
    coin2D(cur, buf)
    N = ctx.N
    table = ctx.shift_cond_altered
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            a = biject(i, j)
            row = table[a]
            for k in range(EDGES):
                buf[EDGES * row[2 * k] + row[2 * k + 1]] = cur[EDGES * a + k]
    copy_state(cur, buf)


# ---------------------------------------------------------------------------
# Observables.
# ---------------------------------------------------------------------------


def psi(s, i, j, l):
    return s[EDGES * biject(i, j) + l]


def position_trace_2D(s, n):
    rho = ctx.rho_c
    reset_matrix(rho)
    for a in range(EDGES):
        for b in range(EDGES):
            acc = rho.get(a, b)
            for i in range(-n, n + 1):
                for j in range(-n, n + 1):
                    acc = acc + psi(s, i, j, a) * c_conj(psi(s, i, j, b))
            rho.set(a, b, acc)


def rho_x():
    N = ctx.N
    s = ctx.s1
    reset_matrix(ctx.X_p)
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            acc = ctx.X_p.get(i + N, j + N)
            for k in range(-N, N + 1):
                for l in range(EDGES):
                    acc = acc + psi(s, i, k, l) * c_conj(psi(s, j, k, l))
            ctx.X_p.set(i + N, j + N, acc)


def rho_y():
    N = ctx.N
    s = ctx.s1
    reset_matrix(ctx.Y_p)
    for a in range(-N, N + 1):
        for b in range(-N, N + 1):
            acc = ctx.Y_p.get(a + N, b + N)
            for k in range(-N, N + 1):
                for l in range(EDGES):
                    acc = acc + psi(s, k, a, l) * c_conj(psi(s, k, b, l))
            ctx.Y_p.set(a + N, b + N, acc)


def rho_x_coin(r, e):
    # walker 1's position matrix of the state with its coin projected on e
    N = ctx.N
    s = ctx.s1
    reset_matrix(r)
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            acc = 0j
            for k in range(-N, N + 1):
                u = 0j
                w = 0j
                for l in range(EDGES):
                    el = e.data[l]
                    u = u + c_conj(el) * psi(s, i, k, l)
                    w = w + el * c_conj(psi(s, j, k, l))
                acc = acc + u * w
            r.set(i + N, j + N, r.get(i + N, j + N) + acc)


def mean_value_xy(s):
    t = ctx.t_counter
    ctx.mean_x[t] = 0.0
    ctx.mean_y[t] = 0.0
    for n in range(ctx.Nodes):
        i, j = bijinv(n)
        for c in range(EDGES):
            p = c_abs_sq(s[EDGES * n + c])
            ctx.mean_x[t] = ctx.mean_x[t] + i * p
            ctx.mean_y[t] = ctx.mean_y[t] + j * p


def covariance_xy():
    t = ctx.t_counter
    for n in range(ctx.Nodes):
        i, j = bijinv(n)
        ctx.xy_cov[t] = ctx.xy_cov[t] + float(i * j) * ctx.P[n]
    ctx.xy_cov[t] = ctx.xy_cov[t] - ctx.mean_x[t] * ctx.mean_y[t]


def mean_distance_xy():
    t = ctx.t_counter
    N = ctx.N
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            ctx.mean_dist[t] = ctx.mean_dist[t] + float(abs(i - j)) * ctx.P[biject(i, j)]


LN2 = math.log(2)


def entropy_x():
    t = ctx.t_counter
    N = ctx.N
    for i in range(-N, N + 1):
        px = 0.0
        for j in range(-N, N + 1):
            px = px + ctx.P[biject(i, j)]
        if px != 0:
            ctx.H_x[t] = ctx.H_x[t] - px * math.log(px) / LN2


def entropy_y():
    t = ctx.t_counter
    N = ctx.N
    for j in range(-N, N + 1):
        py = 0.0
        for i in range(-N, N + 1):
            py = py + ctx.P[biject(i, j)]
        if py != 0:
            ctx.H_y[t] = ctx.H_y[t] - py * math.log(py) / LN2


def entropy_xy():
    t = ctx.t_counter
    for n in range(ctx.Nodes):
        p = ctx.P[n]
        if p != 0:
            ctx.H_xy[t] = ctx.H_xy[t] - p * math.log(p) / LN2


def mutual_info_Shannon():
    t = ctx.t_counter
    ctx.I_xy[t] = (ctx.H_y[t] + ctx.H_x[t]) - ctx.H_xy[t]


def mutual_info_von_Neumann():
    t = ctx.t_counter
    ctx.Iv_xy[t] = von_Neumann_mutual_information(ctx.S_x[t], ctx.S_y[t], ctx.S_c[t])


def von_Neumann_mutual_information(s_x, s_y, s_c):
    return (s_y + s_x) - s_c


def Entanglement_of_formation():
    n1 = ctx.Nodes1D
    d = new_matrix(EDGES, EDGES)
    v = new_matrix(EDGES, EDGES)
    e = new_matrix(EDGES, 1)
    r = new_matrix(n1, n1)
    QR_algorithm2(ctx.rho_c, d, v)
    S = [0.0] * EDGES
    for k in range(EDGES):
        q = c_abs_sq(d.get(k, k))
        s = math.sqrt(math.sqrt(q))
        if q <= NEGLIGIBLE:
            s = 1.0
        S[k] = 0.0
        for l in range(EDGES):
            z = c_conj(v.get(k, l))
            e.data[l] = complex(z.real / s, z.imag / s)
        rho_x_coin(r, e)
        m = QR_algorithm(r)
        S[k] = entropy(m)
    total = 0.0
    for k in range(EDGES):
        total = total + S[k] * d.get(k, k).real
    return total


def Truncated_position_measurement(a, y):
    N = ctx.N
    s = ctx.s1
    for i in range(-N, N + 1):
        for j in range(-N, N + 1):
            acc = 0j
            for c in range(EDGES):
                acc = acc + psi(s, a, i, c) * c_conj(psi(s, a, j, c))
            y.data[(i + N) + y.rows * (j + N)] = acc


def entropy_truncated_measurements(t):
    ctx.S_y_pi[t] = conditional_entropy(ctx.S_y_pi[t])


def conditional_entropy(acc):
    # average entropy of walker 2's state after walker 1's position is measured
    N = ctx.N
    s = ctx.s1
    for a in range(-N, N + 1):
        Truncated_position_measurement(a, ctx.Y_pos)
        p = 0.0
        for y in range(-N, N + 1):
            for c in range(EDGES):
                p = p + c_abs_sq(psi(s, a, y, c))
        if p != 0:
            dd = ctx.Y_pos.data
            for idx in range(len(dd)):
                z = dd[idx]
                dd[idx] = complex(z.real / p, z.imag / p)
        y_lambda = QR_algorithm(ctx.Y_pos)
        sa = entropy(y_lambda)
        acc = acc + p * sa
    return acc


def quantum_discord_calc(t):
    ctx.quantum_discord[t] = discord(ctx.S_x[t], ctx.S_c[t], ctx.S_y_pi[t])


def discord(s_x, s_c, s_y_pi):
    return s_x - s_c + s_y_pi


# ---------------------------------------------------------------------------
# Hitting measurements on the second buffer.
# ---------------------------------------------------------------------------


def P_0(t):
    s = ctx.s2
    ctx.measure_prob[t] = 0.0
    for k in range(ctx.dim):
        n = biject(ctx.i_0[k], ctx.j_0[k])
        for c in range(EDGES):
            ctx.measure_prob[t] = ctx.measure_prob[t] + c_abs_sq(s[EDGES * n + c])


def P_1(t):
    # projective: the amplitude found on a target is removed
    s = ctx.s2
    ctx.measure_prob[t] = 0.0
    for k in range(ctx.dim):
        n = biject(ctx.i_0[k], ctx.j_0[k])
        for c in range(EDGES):
            ctx.measure_prob[t] = ctx.measure_prob[t] + c_abs_sq(s[EDGES * n + c])
            s[EDGES * n + c] = 0j


def first_time_prob_hit(first, t):
    if t >= first:
        P_1(t)
        ctx.norm_factor[t] = 1 - ctx.measure_prob[t]
    ctx.first_time_hit[t] = ctx.measure_prob[t]


def average_hitting_time(t):
    if t >= 1:
        ctx.av_hitting_time[t] = ctx.av_hitting_time[t - 1] + float(t) * ctx.first_time_hit[t]
    else:
        ctx.av_hitting_time[t] = float(t) * ctx.first_time_hit[t]


def concurrent_hitting_time(t):
    if t >= 1:
        ctx.concurrent_hit_time[t] = ctx.concurrent_hit_time[t - 1] + ctx.first_time_hit[t]
    else:
        ctx.concurrent_hit_time[t] = ctx.first_time_hit[t]


def measure_options(option, t, first):
    if option == 1:
        P_0(t)
        ctx.one_shot_prob_hit[t] = ctx.measure_prob[t]
    elif option == 2:
        first_time_prob_hit(first, t)
    elif option == 3:
        first_time_prob_hit(first, t)
        average_hitting_time(t)
        concurrent_hitting_time(t)


# ---------------------------------------------------------------------------
# Walk loop.
# ---------------------------------------------------------------------------


def qw_on_plane(s1, s2):
    out = sys.stdout
    for t in range(ctx.steps):
        ctx.t_counter = t
        out.write("step = %d \n " % t)
        if t > 0:
            step(s1, s2)
            measure_options(ctx.m_options, t, 2)
            copy_state_normalized(s1, s2, t)
        sum_prop_pos(s1)
        mean_distance_xy()
        mean_value_xy(s1)
        covariance_xy()
        P_av_actualization()
        position_trace_2D(s1, ctx.N)
        e = QR_algorithm(ctx.rho_c)
        ctx.H_c[t] = entropy(ctx.rho_c)
        ctx.S_c[t] = entropy(e)
        entropy_x()
        entropy_y()
        entropy_xy()
        mutual_info_Shannon()
        if ctx.vn_x == 1:
            rho_x()
            ctx.S_x[t] = entropy(QR_algorithm(ctx.X_p))
        if ctx.vn_y == 1:
            rho_y()
            ctx.S_y[t] = entropy(QR_algorithm(ctx.Y_p))
        if ctx.vn_m_info == 1 and ctx.vn_x == 1 and ctx.vn_y == 1:
            mutual_info_von_Neumann()
        if ctx.q_discord == 1 and ctx.vn_m_info == 1 and ctx.vn_x == 1 and ctx.vn_y == 1:
            entropy_truncated_measurements(t)
            quantum_discord_calc(t)
        if ctx.ent_form == 1:
            ctx.E_f[t] = Entanglement_of_formation()
        if ctx.sensitivity_trials > 0 and (ctx.probe_instants is None or t in ctx.probe_instants):
            probe_sensitivity(t)


def probe_sensitivity(t):
    # repeat every spectral observable of instant t on rounding-perturbed inputs and
    # keep, per series, the range covered by the plain value and the perturbed ones
    global _perturb_rng
    vn = ctx.vn_m_info == 1 and ctx.vn_x == 1 and ctx.vn_y == 1
    with_discord = ctx.q_discord == 1 and vn
    for trial in range(ctx.sensitivity_trials):
        _perturb_rng = random.Random(7919 * t + trial + 1)
        vals = {"S_c": entropy(QR_algorithm(ctx.rho_c))}
        if ctx.vn_x == 1:
            vals["S_x"] = entropy(QR_algorithm(ctx.X_p))
        if ctx.vn_y == 1:
            vals["S_y"] = entropy(QR_algorithm(ctx.Y_p))
        if vn:
            vals["Iv_xy"] = von_Neumann_mutual_information(vals["S_x"], vals["S_y"], vals["S_c"])
        if with_discord:
            vals["S_y_pi"] = conditional_entropy(0.0)
            vals["quantum_discord"] = discord(vals["S_x"], vals["S_c"], vals["S_y_pi"])
        if ctx.ent_form == 1:
            vals["E_f"] = Entanglement_of_formation()
        _perturb_rng = None
        for name, v in vals.items():
            plain = getattr(ctx, name)[t]
            lo, hi = ctx.sensitivity.get((name, t), (plain, plain))
            ctx.sensitivity[(name, t)] = (min(lo, v), max(hi, v))


def write_sensitivity(path):
    titles = {name: title for title, name in SERIES_FILES}
    with open(path, "w") as f:
        for (name, t), (lo, hi) in sorted(ctx.sensitivity.items()):
            f.write("%s\t%d\t%r\t%r\n" % (titles[name], t, lo, hi))


# ---------------------------------------------------------------------------
# Parameter file: 61 positional records, each a record line and a separator line.
# ---------------------------------------------------------------------------

_NUMBER = re.compile(
    r"[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?|[nN][aA][nN])")


class Reader:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def getc(self):
        if self.pos >= len(self.text):
            return None
        ch = self.text[self.pos]
        self.pos += 1
        return ch

    def skip_word(self):
        # read up to and including the first blank or line feed
        while True:
            ch = self.getc()
            if ch is None or ch == " " or ch == "\n":
                return ch

    def scan_double(self):
        # "%lf": skip white space, then the longest number; None on failure
        while self.pos < len(self.text) and self.text[self.pos] in " \t\n\v\f\r":
            self.pos += 1
        m = _NUMBER.match(self.text, self.pos)
        if not m:
            return None
        self.pos = m.end()
        return float(m.group(0))

    def record(self, values):
        last = self.skip_word()
        k = 0
        while last is not None and last != "\n":
            v = self.scan_double()
            if v is not None and k < len(values):
                values[k] = v
            last = self.getc()
            k += 1
        self.skip_word()


def parser():
    out = sys.stdout
    with open("parse_file.txt", "r", encoding="latin-1", newline="") as f:
        rd = Reader(f.read())
    scratch = [0.0]

    def scalar():
        rd.record(scratch)
        return scratch[0]

    def lst(count):
        vals = [0.0] * max(count, 0)
        rd.record(vals)
        return vals

    v = scalar()                                        # 1
    ctx.N = int(v)
    out.write(" M = %d \n" % ctx.N)
    v = scalar()                                        # 2
    ctx.steps = int(v)
    out.write(" steps = %d \n" % ctx.steps)
    ctx.steps = ctx.steps + 1
    v = scalar()                                        # 3
    points = int(v)
    out.write(" points = %d \n" % points)
    pi_ = lst(points)                                   # 4
    for k in range(points):
        out.write("i[%d] = %d\n" % (k, int(pi_[k])))
    pj_ = lst(points)                                   # 5
    for k in range(points):
        out.write("j[%d] = %d\n" % (k, int(pj_[k])))
    pc_ = lst(points)                                   # 6
    for k in range(points):
        out.write("c[%d] = %d\n" % (k, int(pc_[k])))
    pre = lst(points)                                   # 7
    for k in range(points):
        out.write("v.re[%d] = %f\n" % (k, pre[k]))
    pim = lst(points)                                   # 8
    for k in range(points):
        out.write("v.im[%d] = %f\n" % (k, pim[k]))
    norm_sum = 0.0
    for k in range(points):
        norm_sum = norm_sum + pre[k] * pre[k]
    for k in range(points):
        norm_sum = norm_sum + pim[k] * pim[k]

    v = scalar()                                        # 9
    ctx.different_line = int(v)
    out.write("different_line = %d \n" % ctx.different_line)
    initialize_global_variables()
    circ()
    N = ctx.N
    n1 = ctx.Nodes1D

    v = scalar()                                        # 10
    ctx.index_brokenlink_imp_1 = v
    out.write("index_brokenlink_imp_1 = %f \n" % v)
    v = scalar()                                        # 11
    ctx.fixed_broken_link_i = int(v)
    out.write("number of fixed broken links 1st particle = %f \n" % v)
    ctx.ib = [0] * n1
    ctx.jb = [0] * n1
    for val in lst(ctx.fixed_broken_link_i):            # 12
        out.write("fixed broken link i = %f\n" % val)
        ctx.ib[int(val) + N] = 1
    v = scalar()                                        # 13
    ctx.coin1 = int(v)
    out.write("coin1 = %f \n" % v)
    for k in range(n1):
        ctx.pos_coin[k][0] = ctx.coin1
        ctx.pos_coin_altered[k][0] = ctx.coin1
    v = scalar()                                        # 14
    ctx.varying_coin_each_step_1 = int(v)
    out.write("varying_coin_each_step_1 = %f \n" % v)
    if ctx.varying_coin_each_step_1 == 1:
        for k in range(n1):
            ctx.pos_coin[k][0] = 5
        ctx.range1_fixed = [0.0] * 6
    for m in range(6):                                  # 15 to 20
        v = scalar()
        if ctx.varying_coin_each_step_1 == 1:
            ctx.range1_fixed[m] = v
    v = scalar()                                        # 21
    ctx.index_coin_imp_1 = v
    out.write("index_coin_imp_1 = %f \n" % v)
    v = scalar()                                        # 22
    ctx.fixed_coin_1 = int(v)
    out.write("number of fixed coins for first walker = %f \n" % v)
    ctx.range1 = [[0.0] * 6 for _ in range(n1)]
    fpos1 = [int(x) for x in lst(ctx.fixed_coin_1)]     # 23
    for p in fpos1:
        ctx.pos_coin[p + N][0] = 4
    for m in range(6):                                  # 24 to 29
        vals = lst(ctx.fixed_coin_1)
        for k in range(ctx.fixed_coin_1):
            ctx.range1[fpos1[k] + N][m] = vals[k]
    ctx.rf1 = int(scalar())                             # 30

    v = scalar()                                        # 31
    ctx.index_brokenlink_imp_2 = v
    out.write("index_brokenlink_imp_2 = %f \n" % v)
    v = scalar()                                        # 32
    ctx.fixed_broken_link_j = int(v)
    out.write("number of fixed broken links 2nd particle = %f \n" % v)
    for val in lst(ctx.fixed_broken_link_j):            # 33
        out.write("fixed broken link j = %f\n" % val)
        ctx.jb[int(val) + N] = 1
    v = scalar()                                        # 34
    ctx.coin2 = int(v)
    out.write("coin2 = %f \n" % v)
    for k in range(n1):
        ctx.pos_coin[k][1] = ctx.coin2
        ctx.pos_coin_altered[k][1] = ctx.coin2
    v = scalar()                                        # 35
    ctx.varying_coin_each_step_2 = int(v)
    out.write("varying_coin_each_step_2 = %f \n" % v)
    out.write("What's up 1?\n")
    if ctx.varying_coin_each_step_2 == 1:
        out.write("What's up 2?\n")
        for k in range(n1):
            ctx.pos_coin[k][1] = 5
        out.write("pos_coin[0] = %d\n" % ctx.pos_coin[0][1])
        ctx.range2_fixed = [0.0] * 6
    for m in range(6):                                  # 36 to 41
        v = scalar()
        if ctx.varying_coin_each_step_2 == 1:
            ctx.range2_fixed[m] = v
            out.write("range2_fixed[0][%d] = %f \n" % (m, v))
    v = scalar()                                        # 42
    ctx.index_coin_imp_2 = v
    out.write("index_coin_imp_2 = %f \n" % v)
    v = scalar()                                        # 43
    ctx.fixed_coin_2 = int(v)
    out.write("number of fixed coins for second walker = %f \n" % v)
    ctx.range2 = [[0.0] * 6 for _ in range(n1)]
    fpos2 = [int(x) for x in lst(ctx.fixed_coin_2)]     # 44
    for p in fpos2:
        ctx.pos_coin[p + N][1] = 4
    for m in range(6):                                  # 45 to 50
        vals = lst(ctx.fixed_coin_2)
        for k in range(ctx.fixed_coin_2):
            ctx.range2[fpos2[k] + N][m] = vals[k]
    ctx.rf2 = int(scalar())                             # 51

    normalizer = math.sqrt(norm_sum)
    for k in range(points):
        out.write("normalizer = %f\n" % normalizer)
        n = biject(int(pi_[k]), int(pj_[k]))
        ctx.s1[EDGES * n + int(pc_[k])] = complex(pre[k] / normalizer, pim[k] / normalizer)
        out.write("prob test = %f\n" % prob_test(ctx.s1))

    v = scalar()                                        # 52
    ctx.dim = int(v)
    out.write("dim = %d \n" % ctx.dim)
    ctx.i_0 = [0] * max(ctx.dim, 0)
    ctx.j_0 = [0] * max(ctx.dim, 0)
    vals = lst(ctx.dim)                                 # 53
    for k in range(ctx.dim):
        ctx.i_0[k] = int(vals[k])
        out.write("i_0[%d] = %d\n" % (k, ctx.i_0[k]))
    vals = lst(ctx.dim)                                 # 54
    for k in range(ctx.dim):
        ctx.j_0[k] = int(vals[k])
        out.write("j_0[%d] = %d\n" % (k, ctx.j_0[k]))
    ctx.m_options = int(scalar())                       # 55
    out.write("m_options = %d\n" % ctx.m_options)
    for name in ("vn_x", "vn_y", "vn_m_info", "q_discord", "ent_form"):   # 56 to 60
        v = scalar()
        setattr(ctx, name, int(v))
        out.write("%s = %f \n" % (name, v))
    if ctx.rf1 == 1:
        ctx.pos_coin[2 * N][0] = -1
        ctx.pos_coin[0][0] = -1
    if ctx.rf2 == 1:
        ctx.pos_coin[2 * N][1] = -1
        ctx.pos_coin[0][1] = -1
    ctx.gnu = int(scalar())                             # 61


# ---------------------------------------------------------------------------
# Result files.
# ---------------------------------------------------------------------------

SERIES_FILES = (
    ("Von_Newman_entropy of coin state", "S_c"),
    ("Shannon_entropy of coin state", "H_c"),
    ("mean_x", "mean_x"),
    ("mean_y", "mean_y"),
    ("xy_cov", "xy_cov"),
    ("mean_dist", "mean_dist"),
    ("S_x", "S_x"),
    ("S_y", "S_y"),
    ("H_x", "H_x"),
    ("H_y", "H_y"),
    ("E_f", "E_f"),
    ("I_xy", "I_xy"),
    ("Iv_xy", "Iv_xy"),
    ("H_xy", "H_xy"),
    ("one Shot probability to hit", "one_shot_prob_hit"),
    ("Average hitting time ", "av_hitting_time"),
    ("First time to hit", "first_time_hit"),
    ("Concurrence hitting time", "concurrent_hit_time"),
    ("entropy of truncated measurements for particle 2 given particle 1", "S_y_pi"),
    ("Quantum Discord", "quantum_discord"),
)


def plot3D(title, values, count, xs, ys):
    with open("Output/" + title, "w") as f:
        for n in range(count):
            f.write("%f %f %f \n" % (xs[n], ys[n], values[n]))


def plot2D(title, first, second, count):
    with open("Output/" + title, "w") as f:
        for n in range(count):
            f.write("%f %f \n" % (first[n], second[n]))


def plots():
    os.makedirs("Output", exist_ok=True)
    for n in range(ctx.Nodes2D):
        ctx.P_av[n] = ctx.P_av[n] / ctx.steps
    xs = [0.0] * ctx.Nodes2D
    ys = [0.0] * ctx.Nodes2D
    for n in range(ctx.Nodes2D):
        i, j = bijinv(n)
        xs[n] = float(i)
        ys[n] = float(j)
    plot3D("Average_Probability_Distribution", ctx.P_av, ctx.Nodes, xs, ys)
    plot3D("Probability_Distribution", ctx.P, ctx.Nodes, xs, ys)
    time_col = [float(t) for t in range(ctx.steps)]
    for title, name in SERIES_FILES:
        plot2D(title, time_col, getattr(ctx, name), ctx.steps)


USAGE = ("usage: duowalk_reference.py [--seed S] "
         "[--sensitivity PATH [--trials K] [--instants T1,T2,...]]\n")


def main(argv):
    seed = None
    sensitivity_path = None
    ctx.sensitivity_trials = 0
    ctx.sensitivity = {}
    ctx.probe_instants = None
    trials = 8
    args = argv[1:]
    while args:
        if len(args) < 2 or args[0] not in ("--seed", "--sensitivity", "--trials", "--instants"):
            sys.stderr.write(USAGE)
            return 2
        if args[0] == "--seed":
            seed = int(args[1])
        elif args[0] == "--sensitivity":
            sensitivity_path = args[1]
        elif args[0] == "--instants":
            ctx.probe_instants = set(int(x) for x in args[1].split(",") if x)
        else:
            trials = int(args[1])
        args = args[2:]
    if sensitivity_path is not None:
        ctx.sensitivity_trials = trials
    if seed is None:
        seed = int(time.time())
    _libc.srand(seed & 0xFFFFFFFF)
    parser()
    qw_on_plane(ctx.s1, ctx.s2)
    sys.stdout.write("\n %f \n" % prob_test(ctx.s1))
    plots()
    if sensitivity_path is not None:
        write_sensitivity(sensitivity_path)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
