// The vector and threaded reflector engine against a plain scalar copy of the
// engine it replaced: every iterate, reflector, estimate and iteration count
// must agree to the bit, on either lane width and on one or three threads.
#include <gtest/gtest.h>

#include "../support/hadamard_walk.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "linalg/factor_qr.h"
#include "linalg/householder.h"
#include "base/vector_width.h"
#include "linalg/qr.h"
#include "linalg/test_matrices.h"
#include "observables/density.h"
#include "walk/creation.h"
#include "base/threads.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "walk/step.h"

namespace duowalk {
namespace {

// ---------------------------------------------------------------------------
// The scalar engine, one element at a time, each sum in increasing index.

namespace scalar {

// Builds H = 1 + f v v^H, which takes x to -exp(i theta)|x| in its first component and zeros
// below. The norm is added with the phase of x[0], so the two terms of v[0] add up and cannot
// cancel. For x = (3, 4): r = 5, v = (8, 4), g = 80, f = -0.025, v^H x = 40, and x - (8, 4) = (-5,
// 0).
double make_reflector(const complex* x, int m, complex* v) {
  const double theta = c_angle(x[0]);
  double r2 = 0.0;
  for (int a = 0; a < m; ++a) r2 += c_abs_sq(x[a]);
  const double r = std::sqrt(r2);
  for (int a = 0; a < m; ++a) v[a] = x[a];
  v[0] = c_sum(v[0], c_mult(complex{std::cos(theta), std::sin(theta)}, complex{r, 0.0}));
  double g = 0.0;
  for (int a = 0; a < m; ++a) g += c_abs_sq(v[a]);
  // A zero column gives g = 0. The returned f = 0 stands for the identity, and the functions that
  // apply a reflector test for it.
  return g != 0.0 ? -2.0 / g : 0.0;
}

// H y = y + f v (v^H y) on one column.
void reflect_column(complex* y, int m, const complex* v, double f) {
  // sre + i sim is v^H y with v conjugated. It must be complete before the second loop starts
  // changing y.
  double sre = 0.0, sim = 0.0;
  for (int r = 0; r < m; ++r) {
    sre += v[r].re * y[r].re + v[r].im * y[r].im;
    sim += v[r].re * y[r].im - v[r].im * y[r].re;
  }
  for (int r = 0; r < m; ++r) {
    // f is multiplied into v before the product with the sum. Another grouping is equal in exact
    // arithmetic but rounds differently, and the comparisons are on bits.
    const double ur = f * v[r].re, ui = f * v[r].im;
    y[r].re += ur * sre - ui * sim;
    y[r].im += ur * sim + ui * sre;
  }
}

// Applies H from the left to rows k .. k+m-1 of the columns [j0, j1) of a column-major block with
// stride ld. The scalar:: prefix picks this copy over the engine's function of the same name,
// which the tests call unqualified.
void reflect_rows(complex* a, int ld, int k, int m, int j0, int j1, const complex* v, double f) {
  // Returning early leaves the elements untouched. Adding products with a zero f could still turn
  // a -0 into +0, which a bitwise comparison reports.
  if (f == 0.0) return;
  for (int j = j0; j < j1; ++j)
    scalar::reflect_column(a + static_cast<std::size_t>(ld) * j + k, m, v, f);
}

// Applies H from the right: A H = A + f (A v) v^H on the columns k .. k+m-1. The first pass
// gathers s = A v from the m columns and the second adds s times f conj(v[c]) to column c. The
// passes cannot be merged, because s needs the old values of the columns that the second pass
// overwrites.
void reflect_columns(complex* a, int ld, int rows, int k, int m, const complex* v, double f) {
  if (f == 0.0) return;
  std::vector<complex> s(static_cast<std::size_t>(rows));
  for (int b = 0; b < m; ++b) {
    const complex* col = a + static_cast<std::size_t>(ld) * (k + b);
    const double vr = v[b].re, vi = v[b].im;
    for (int i = 0; i < rows; ++i) {
      s[i].re += col[i].re * vr - col[i].im * vi;
      s[i].im += col[i].re * vi + col[i].im * vr;
    }
  }
  for (int c = 0; c < m; ++c) {
    complex* col = a + static_cast<std::size_t>(ld) * (k + c);
    // The minus sign on the imaginary part is the conjugate in v^H.
    const double wr = f * v[c].re, wi = -f * v[c].im;
    for (int i = 0; i < rows; ++i) {
      col[i].re += s[i].re * wr - s[i].im * wi;
      col[i].im += s[i].re * wi + s[i].im * wr;
    }
  }
}

// State of one QR step on an n x n column-major matrix. ak holds the current iterate until factor
// overwrites it with the triangular factor, and next receives the iterate after it. Column k of v
// holds reflector k from row k down, and f[k] is its scalar.
struct engine {
  int n = 0;
  std::vector<complex> ak, next, v;
  std::vector<double> f;
};

void load(engine& e, const std::vector<complex>& A, int n) {
  e.n = n;
  e.ak = A;
  e.next.assign(A.size(), complex{});
  // factor writes v from the diagonal down, so the zeros set here remain above it. The tests
  // compare the whole of v, these zeros included.
  e.v.assign(A.size(), complex{});
  e.f.assign(static_cast<std::size_t>(n), 0.0);
}

// Triangularises ak in place. Reflector k is made from column k at and below the diagonal, after
// the earlier reflections have acted on that column, so the order of k matters. The last step has
// length 1 and still reflects: it turns the last diagonal element z into -z.
void factor(engine& e) {
  const int n = e.n;
  for (int k = 0; k < n; ++k) {
    const std::size_t off = k + static_cast<std::size_t>(n) * k;
    e.f[k] = scalar::make_reflector(e.ak.data() + off, n - k, e.v.data() + off);
    // The range starts at column k itself, so the elements below the diagonal are computed and not
    // set to zero. The rounding residue they keep goes on into next_iterate.
    scalar::reflect_rows(e.ak.data(), n, k, n - k, k, n, e.v.data() + off, e.f[k]);
  }
}

// Multiplies by Q = H_(n-1) ... H_1 H_0, the product that takes A to its triangular factor R = Q
// A. H_0 acts first, so k must increase.
void apply_Q(const engine& e, complex* m, int ld, int cols) {
  for (int k = 0; k < e.n; ++k)
    scalar::reflect_rows(m, ld, k, e.n - k, 0, cols,
                         e.v.data() + k + static_cast<std::size_t>(e.n) * k, e.f[k]);
}

// Forms R Q^H = R H_0 H_1 ... from the factor left in ak, so factor must have run. Since R = Q A,
// this is Q A Q^H, which is similar to A and has its eigenvalues. ak itself stays as it was.
void next_iterate(engine& e) {
  const int n = e.n;
  e.next = e.ak;
  for (int k = 0; k < n; ++k)
    scalar::reflect_columns(e.next.data(), n, n, k, n - k,
                            e.v.data() + k + static_cast<std::size_t>(n) * k, e.f[k]);
}

// QR_algorithm: the triangular factor with its diagonal negated, n x n, zero
// in the rows and columns that are zero in A.
std::vector<complex> QR_algorithm(const matrix& A, int* iterations) {
  const int n = A.cols();
  std::vector<bool> used(static_cast<std::size_t>(n), false);
  // One nonzero element marks both its row and its column, so an index is dropped only when its
  // row and its column are both zero. The rest form the m x m matrix B in their old order.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r)
      if (at(A, r, c).re != 0.0 || at(A, r, c).im != 0.0) used[r] = used[c] = true;
  std::vector<int> kept;
  for (int i = 0; i < n; ++i)
    if (used[i]) kept.push_back(i);
  const int m = static_cast<int>(kept.size());
  std::vector<complex> B(static_cast<std::size_t>(m) * m);
  for (int c = 0; c < m; ++c)
    for (int r = 0; r < m; ++r) B[r + static_cast<std::size_t>(m) * c] = at(A, kept[r], kept[c]);
  engine e;
  load(e, B, m);
  std::vector<complex> previous(static_cast<std::size_t>(m));
  int done = 0;
  while (done < 50) {
    ++done;
    // The diagonal has to be saved here, because factor overwrites ak with the triangular factor.
    for (int i = 0; i < m; ++i) previous[i] = e.ak[i + static_cast<std::size_t>(m) * i];
    factor(e);
    next_iterate(e);
    // The cost is the sum of squared changes of the diagonal over one step. The loop stops once it
    // is at most 1e-5, or after 50 steps. A zero matrix keeps no index, has cost 0 and reports one
    // iteration.
    double cost = 0.0;
    for (int i = 0; i < m; ++i)
      cost += c_abs_sq(c_sum(c_mult(complex{-1.0, 0.0}, previous[i]),
                             e.next[i + static_cast<std::size_t>(m) * i]));
    // After the swap ak is the new iterate and next holds the triangular factor just used. The
    // swap must come before the break, since the result below is read from next.
    std::swap(e.ak, e.next);
    if (cost <= std::pow(10.0, -5.0)) break;
  }
  *iterations = done;
  std::vector<complex> E(static_cast<std::size_t>(n) * n);
  for (int c = 0; c < m; ++c)
    for (int r = 0; r < m; ++r)
      E[kept[r] + static_cast<std::size_t>(n) * kept[c]] =
          e.next[r + static_cast<std::size_t>(m) * c];
  // The reflectors give the triangular diagonal the opposite sign: for the 1 x 1 matrix 0.5, v = 1
  // and f = -2, so the factor is -0.5 and the estimate 0.5. The loop also runs over the dropped
  // indices, whose +0 becomes -0, and this sign is part of the compared bits.
  for (int i = 0; i < n; ++i) {
    complex& d = E[i + static_cast<std::size_t>(n) * i];
    d = complex{-d.re, -d.im};
  }
  return E;
}

// The iteration carried on an n x r factor F (row-major) of A = F F^H.
void factor_rows(complex* G, int r, int k, int m, const complex* v, double f) {
  // G is row-major with r columns, so row k + i starts at r * (k + i). Each column takes the same
  // arithmetic as reflect_column, in the same order.
  if (f == 0.0) return;
  for (int c = 0; c < r; ++c) {
    double sre = 0.0, sim = 0.0;
    for (int i = 0; i < m; ++i) {
      const complex y = G[static_cast<std::size_t>(r) * (k + i) + c];
      sre += v[i].re * y.re + v[i].im * y.im;
      sim += v[i].re * y.im - v[i].im * y.re;
    }
    for (int i = 0; i < m; ++i) {
      const double ur = f * v[i].re, ui = f * v[i].im;
      complex& y = G[static_cast<std::size_t>(r) * (k + i) + c];
      y.re += ur * sre - ui * sim;
      y.im += ur * sim + ui * sre;
    }
  }
}

// Scales x by a power of two before making the reflector, so that its largest component lies in
// [1, 2). Without this, components near 1e-200 would square to zero and a nonzero column would
// pass for a zero one. H depends on the direction of v alone, so the v and f returned also serve
// for the unscaled x.
double scaled_reflector(const complex* x, int m, complex* v) {
  double big = 0.0;
  for (int i = 0; i < m; ++i) big = std::max(big, std::max(std::abs(x[i].re), std::abs(x[i].im)));
  if (big == 0.0) {
    for (int i = 0; i < m; ++i) v[i] = complex{};
    return 0.0;
  }
  const int e = std::ilogb(big);
  std::vector<complex> xs(static_cast<std::size_t>(m));
  // Within this range 2^-e is a normal double and one factor serves for the column. Outside it the
  // factor itself may overflow: a largest component of 2^-1050 would need 2^1050. There ldexp
  // scales each component directly.
  if (e > -1000 && e < 1000) {
    const double scale = std::ldexp(1.0, -e);
    for (int i = 0; i < m; ++i) xs[i] = complex{x[i].re * scale, x[i].im * scale};
  } else {
    for (int i = 0; i < m; ++i) xs[i] = complex{std::ldexp(x[i].re, -e), std::ldexp(x[i].im, -e)};
  }
  return scalar::make_reflector(xs.data(), m, v);
}

// First component of H x, taken from the unscaled x so that it has the true size of the diagonal
// element. The other components are not needed, as the factor iteration keeps nothing of the
// triangular factor but its diagonal.
complex reflected_top(const complex* x, int m, const complex* v, double f) {
  if (f == 0.0) return x[0];
  double sre = 0.0, sim = 0.0;
  for (int i = 0; i < m; ++i) {
    sre += v[i].re * x[i].re + v[i].im * x[i].im;
    sim += v[i].re * x[i].im - v[i].im * x[i].re;
  }
  const double ur = f * v[0].re, ui = f * v[0].im;
  return {x[0].re + (ur * sre - ui * sim), x[0].im + (ur * sim + ui * sre)};
}

// The squared norm of row i of F is the diagonal element (i, i) of F F^H, so the stopping rule can
// be evaluated without forming that matrix.
double row_norm(const complex* row, int r) {
  double s = 0.0;
  for (int c = 0; c < r; ++c) s += c_abs_sq(row[c]);
  return s;
}

// Runs the QR iteration on A = F F^H while storing only F. With G = Q F, the triangular factor is
// G F^H and the next iterate Q A Q^H is G G^H, so G is simply the next factor. Returns the number
// of iterations; the estimates come from the last one run.
int QR_algorithm_factor(const std::vector<complex>& F0, int n_all, int r,
                        std::vector<complex>* estimates) {
  std::vector<int> kept;
  std::vector<complex> F;
  for (int i = 0; i < n_all; ++i) {
    const complex* row = F0.data() + static_cast<std::size_t>(r) * i;
    bool zero = true;
    // A zero row of F means a zero row and column of F F^H, so dropping it matches what
    // QR_algorithm does with the full matrix.
    for (int c = 0; c < r; ++c) zero = zero && row[c].re == 0.0 && row[c].im == 0.0;
    if (zero) continue;
    kept.push_back(i);
    F.insert(F.end(), row, row + r);
  }
  const int n = static_cast<int>(kept.size());
  std::vector<complex> x(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
  std::vector<complex> top(static_cast<std::size_t>(n));
  std::vector<double> previous(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    previous[i] = scalar::row_norm(F.data() + static_cast<std::size_t>(r) * i, r);
  int done = 0;
  while (done < 50) {
    ++done;
    // The reflections change G while F must stay fixed for the whole step, because each column of
    // the product G F^H is formed from a row of the old F.
    std::vector<complex> G = F;
    for (int k = 0; k < n; ++k) {
      const int m = n - k;
      const complex* fk = F.data() + static_cast<std::size_t>(r) * k;
      // x becomes column k of G F^H from row k down, with the k earlier reflections already in G.
      // This is the column that factor would find in ak.
      for (int i = 0; i < m; ++i) {
        const complex* g = G.data() + static_cast<std::size_t>(r) * (k + i);
        complex acc{0.0, 0.0};
        for (int c = 0; c < r; ++c) acc = c_sum(acc, c_mult(g[c], c_conj(fk[c])));
        x[i] = acc;
      }
      const double f = scalar::scaled_reflector(x.data(), m, v.data());
      top[k] = scalar::reflected_top(x.data(), m, v.data(), f);
      scalar::factor_rows(G.data(), r, k, m, v.data(), f);
    }
    // As in QR_algorithm, the cost is the squared change of the diagonal, here between the row
    // norms of the new and the old factor.
    double cost = 0.0;
    std::vector<double> diag(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      diag[i] = scalar::row_norm(G.data() + static_cast<std::size_t>(r) * i, r);
      const double d = diag[i] - previous[i];
      cost += d * d;
    }
    F = std::move(G);
    previous = std::move(diag);
    if (cost <= std::pow(10.0, -5.0)) break;
  }
  // Dropped rows get -0 in both parts, the same bits that negating a +0 diagonal leaves in
  // QR_algorithm.
  estimates->assign(static_cast<std::size_t>(n_all), complex{-0.0, -0.0});
  for (int k = 0; k < n; ++k) (*estimates)[kept[k]] = complex{-top[k].re, -top[k].im};
  return done;
}

}  // namespace scalar

// ---------------------------------------------------------------------------

// Index of the first element whose bits differ, or -1.
long first_difference(const complex* a, const complex* b, std::size_t n) {
  // memcmp tells -0 from +0, which == would not.
  for (std::size_t i = 0; i < n; ++i)
    if (std::memcmp(a + i, b + i, sizeof(complex)) != 0) return static_cast<long>(i);
  return -1;
}
// Adds -2 for vectors of different sizes, so a result of the wrong length fails the comparison
// with -1 and nothing is read past its end.
long first_difference(const std::vector<complex>& a, const std::vector<complex>& b) {
  if (a.size() != b.size()) return -2;
  return first_difference(a.data(), b.data(), a.size());
}

// Each engine configuration the bits must not depend on.
struct configuration {
  bool wide;
  int threads;
  std::string name() const {
    return std::string(wide ? "wide" : "narrow") + " lanes, " + std::to_string(threads) +
           " thread(s)";
  }
};
const configuration configurations[] = {{false, 1}, {true, 1}, {false, 3}, {true, 3}};

// Runs check(name) under every configuration, leaving the defaults after.
template <class Check>
void in_every_configuration(Check check) {
  // The lane width and thread count are set through global calls, so they are put back after the
  // loop for the tests that follow. The checks use EXPECT, which records a failure and lets the
  // remaining configurations run.
  for (const configuration& c : configurations) {
    allow_wide_vectors(c.wide);
    set_thread_count(c.threads);
    check(c.name());
  }
  allow_wide_vectors(true);
  set_thread_count(0);
}

// Draws advance the caller's generator, so the data of a case depend on the cases before it.
// Inserting a case changes the matrices of those after it.
std::vector<complex> random_block(std::mt19937& gen, std::size_t n) {
  std::normal_distribution<double> normal;
  std::vector<complex> a(n);
  for (complex& z : a) z = {normal(gen), normal(gen)};
  return a;
}

// A general n x n matrix (column-major) with the given columns and rows zero
// and, if `deficient`, column 1 a multiple of column 0.
std::vector<complex> test_matrix(std::mt19937& gen, int n, const std::vector<int>& zero_cols,
                                 const std::vector<int>& zero_rows, bool deficient) {
  std::vector<complex> A = random_block(gen, static_cast<std::size_t>(n) * n);
  // With column 1 equal to (0.5 - 2i) times column 0, the first reflection leaves little but
  // rounding residue in column 1 below the first row, and the second reflector is built from that
  // residue.
  if (deficient && n > 1)
    for (int r = 0; r < n; ++r) A[r + static_cast<std::size_t>(n)] = c_mult({0.5, -2.0}, A[r]);
  for (int c : zero_cols)
    for (int r = 0; r < n; ++r) A[r + static_cast<std::size_t>(n) * c] = {};
  for (int r : zero_rows)
    for (int c = 0; c < n; ++c) A[r + static_cast<std::size_t>(n) * c] = {};
  return A;
}

TEST(ReflectorLanes, DecompositionAndNextIterateMatchTheScalarEngineBitForBit) {
  struct Case {
    int n;
    std::vector<int> zero_cols, zero_rows;
    bool deficient;
  } cases[] = {
      {1, {}, {}, false},  {2, {}, {}, false},           {3, {0}, {}, false},
      {7, {}, {}, true},   {8, {}, {}, false},           {9, {2, 5}, {0}, false},
      {17, {}, {8}, true}, {33, {}, {}, false},          {64, {0, 63}, {}, false},
      {101, {}, {}, true}, {150, {3, 77}, {149}, false},
  };
  std::mt19937 gen(8128);
  for (const Case& c : cases) {
    const int n = c.n;
    const std::vector<complex> A = test_matrix(gen, n, c.zero_cols, c.zero_rows, c.deficient);
    scalar::engine ref;
    scalar::load(ref, A, n);
    scalar::factor(ref);
    // Copied before the next iterate is formed, to be held against the engine's ak straight after
    // its own factorisation.
    std::vector<complex> Rref = ref.ak;
    scalar::next_iterate(ref);
    // Q applied to a block of n columns with a stride beyond its rows.
    const int ld = n + 3, cols = n;
    // The rows between n and ld hold random values as well. The whole block is compared, so a
    // write into that gap shows.
    const std::vector<complex> M = random_block(gen, static_cast<std::size_t>(ld) * cols);
    std::vector<complex> QMref = M;
    scalar::apply_Q(ref, QMref.data(), ld, cols);
    in_every_configuration([&](const std::string& config) {
      const std::string what = "n " + std::to_string(n) + ", " + config;
      const const_matrix_view Am{n, n, A.data()};
      // A new engine for each configuration, so nothing carries over from the one before. The
      // order is that of the scalar reference: load, factor, then the next iterate or Q.
      qr_engine e;
      qr_load(e, Am);
      qr_factor(e);
      EXPECT_EQ(first_difference(e.ak, Rref), -1) << what << ": triangular factor";
      EXPECT_EQ(first_difference(e.v, ref.v), -1) << what << ": reflectors";
      EXPECT_EQ(std::memcmp(e.f.data(), ref.f.data(), sizeof(double) * n), 0) << what;
      qr_next_iterate(e);
      EXPECT_EQ(first_difference(e.next, ref.next), -1) << what << ": next iterate";
      std::vector<complex> QM = M;
      qr_apply_Q(e, QM.data(), ld, cols);
      EXPECT_EQ(first_difference(QM, QMref), -1) << what << ": Q M";
    });
  }
}

TEST(ReflectorLanes, SingleReflectionsOnPartsOfABlockMatchTheScalarOnes) {
  // Odd offsets, lengths and strides reach every tail of the kernels; the
  // large ones are shared among the threads.
  struct Case {
    int rows, cols, ld;  // the block
    int k, m, j0, j1;    // the reflection
  } cases[] = {
      {1, 1, 1, 0, 1, 0, 1},
      {5, 3, 5, 1, 3, 0, 3},
      {9, 11, 10, 2, 7, 1, 10},
      {16, 16, 16, 0, 16, 0, 16},
      {40, 23, 43, 5, 35, 3, 22},
      {130, 120, 131, 1, 129, 0, 120},
      {150, 101, 150, 50, 100, 7, 100},
  };
  std::mt19937 gen(31);
  for (const Case& c : cases) {
    const std::vector<complex> A = random_block(gen, static_cast<std::size_t>(c.ld) * c.cols);
    std::vector<complex> x = random_block(gen, static_cast<std::size_t>(c.m)), v(x.size());
    // This v and f are passed to the engine's reflections too, so a difference there comes from
    // applying the reflector and not from making it.
    const double f = scalar::make_reflector(x.data(), c.m, v.data());
    // From the left on rows k .. k+m-1 of the columns [j0, j1).
    std::vector<complex> left_ref = A;
    scalar::reflect_rows(left_ref.data(), c.ld, c.k, c.m, c.j0, c.j1, v.data(), f);
    // From the right on columns k .. k+m-1 of every row (the block is square
    // enough: the columns k .. k+m-1 exist when k + m <= cols).
    const bool right = c.k + c.m <= c.cols;
    std::vector<complex> right_ref = A;
    // The 9 x 11 block has k + m = 2 + 7 = 9 <= 11 and is reflected from both sides; the 40 x 23
    // one has 5 + 35 = 40 > 23 and is reflected from the left alone.
    if (right) scalar::reflect_columns(right_ref.data(), c.ld, c.rows, c.k, c.m, v.data(), f);
    in_every_configuration([&](const std::string& config) {
      const std::string what =
          std::to_string(c.rows) + " x " + std::to_string(c.cols) + ", " + config;
      // The engine's own reflector goes into a temporary that lasts until the end of this
      // statement; only its scalar f is compared.
      EXPECT_EQ(make_reflector(x.data(), c.m, std::vector<complex>(x.size()).data()), f) << what;
      std::vector<complex> left = A;
      reflect_rows(left.data(), c.ld, c.k, c.m, c.j0, c.j1, v.data(), f);
      EXPECT_EQ(first_difference(left, left_ref), -1) << what << ": from the left";
      if (right) {
        std::vector<complex> out = A, s(static_cast<std::size_t>(c.rows));
        // s is a work array supplied by the caller, one element per row of the block, in the role
        // of the local s of the scalar version.
        reflect_columns(out.data(), c.ld, c.rows, c.k, c.m, v.data(), f, s.data());
        EXPECT_EQ(first_difference(out, right_ref), -1) << what << ": from the right";
      }
    });
  }
}

// The position matrix of walker 1 after `steps` Hadamard steps from
// (|00> + i|11>)/sqrt 2: every other position unreached.
void walk(simulation& ctx, int N, int steps) { testing::hadamard_walk(ctx, N, steps); }

// The scalar result is computed once and held against the engine in each configuration. The
// iteration counts must match as well, since they show that the stopping rule was met at the same
// step.
void expect_same_QR_algorithm(simulation& /*ctx*/, const matrix& A, const std::string& what) {
  int it_ref = 0;
  const std::vector<complex> Eref = scalar::QR_algorithm(A, &it_ref);
  in_every_configuration([&](const std::string& config) {
    int it = 0;
    matrix E = QR_algorithm(A, &it);
    EXPECT_EQ(it, it_ref) << what << ", " << config;
    EXPECT_EQ(first_difference(E.data(), Eref.data(), Eref.size()), -1) << what << ", " << config;
  });
}

TEST(ReflectorLanes, QrAlgorithmGivesTheScalarEstimatesAndIterationCounts) {
  std::mt19937 gen(77);
  struct Shape {
    int n, rank;
    std::vector<int> empty;
  } shapes[] = {
      {2, 2, {}},
      {6, 3, {}},
      {13, 13, {0, 12}},
      {31, 5, {}},
      {40, 40, {}},
      {57, 2, {1, 2, 3, 50}},
      // shared among the threads: 100 rows kept
      {103, 1, {0, 51, 102}},
  };
  for (const Shape& s : shapes) {
    simulation ctx;
    matrix A = testing::random_density(ctx, s.n, s.rank, gen, s.empty);
    expect_same_QR_algorithm(ctx, A,
                             "n " + std::to_string(s.n) + " rank " + std::to_string(s.rank));
  }
  // A walk's position matrix: 31 positions reached out of 61.
  simulation ctx;
  walk(ctx, 30, 30);
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  expect_same_QR_algorithm(ctx, ctx.dens.X_p, "X_p of a walk at N = 30");
}

TEST(ReflectorLanes, FactorIterationGivesTheScalarEstimatesAndIterationCounts) {
  std::mt19937 gen(1009);
  struct Case {
    const char* name;
    int n, r;
    std::vector<int> empty;                    // zero rows
    bool deficient;                            // column r-1 a multiple of column 0
    // Column k of F F^H carries the scale of row k. Row 9, scaled by 1e-306, gives a first-step
    // column whose components lie below 2^-1000 (about 1e-301), beyond the range in which
    // scaled_reflector uses a single factor.
    std::vector<std::pair<int, double>> tiny;  // rows scaled far down
  } cases[] = {
      {"one row", 1, 4, {}, false, {}},
      {"two rows", 2, 4, {}, false, {}},
      {"r = 1", 9, 1, {}, false, {}},
      {"r = 2, zero rows", 12, 2, {0, 5, 11}, false, {}},
      {"r = 3", 15, 3, {}, true, {}},
      {"r = 5: a block of four and one", 14, 5, {3}, false, {}},
      {"fewer rows than columns", 3, 4, {}, false, {}},
      {"every other row zero", 41, 4, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}, false, {}},
      {"rank 3 of 4", 60, 4, {}, true, {}},
      {"decayed rows", 30, 4, {}, false, {{4, 1e-200}, {9, 1e-306}, {20, 1e-160}}},
      {"large", 150, 4, {0, 149}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<complex> F = random_block(gen, static_cast<std::size_t>(c.n) * c.r);
    // norm is the trace of F F^H, so dividing by its root gives trace 1, like a density matrix.
    // The rows and columns altered afterwards move the trace away from 1.
    double norm = 0.0;
    for (const complex& z : F) norm += c_abs_sq(z);
    for (complex& z : F) z = {z.re / std::sqrt(norm), z.im / std::sqrt(norm)};
    for (int i = 0; i < c.n; ++i) {
      complex* row = F.data() + static_cast<std::size_t>(c.r) * i;
      // The multiplier 0.6 + 0.8i has modulus 1, so the last column keeps the size of the first
      // while the rank drops by one. Emptying or scaling whole rows afterwards keeps the two
      // columns dependent.
      if (c.deficient) row[c.r - 1] = c_mult({0.6, 0.8}, row[0]);
      for (int e : c.empty)
        if (e == i)
          for (int q = 0; q < c.r; ++q) row[q] = {};
      for (const auto& [t, s] : c.tiny)
        if (t == i)
          for (int q = 0; q < c.r; ++q) row[q] = {row[q].re * s, row[q].im * s};
    }
    std::vector<complex> dref;
    const int it_ref = scalar::QR_algorithm_factor(F, c.n, c.r, &dref);
    in_every_configuration([&](const std::string& config) {
      std::vector<complex> d;
      EXPECT_EQ(QR_algorithm_factor(F.data(), c.n, c.r, &d), it_ref) << c.name << ", " << config;
      EXPECT_EQ(first_difference(d, dref), -1) << c.name << ", " << config;
    });
  }
}

TEST(ReflectorLanes, FactorIterationOnTheConditionalStatesOfAWalk) {
  // Walker 1 found at a: the block of walker 2's amplitudes there, one row
  // per position (rank <= 4), as the discord's outcomes give it.
  simulation ctx;
  // After 40 steps every other position is unreached, so of the positions tried below -13, 1 and
  // 27 have no amplitude, while -40, 0 and 2 do.
  walk(ctx, 40, 40);
  const int n1 = ctx.lat.Nodes1D;
  int compared = 0;
  for (int a : {-40, -13, 0, 1, 2, 27}) {
    std::vector<complex> F(4 * static_cast<std::size_t>(n1));
    double p = 0.0;
    for (int y = -ctx.lat.N; y <= ctx.lat.N; ++y)
      for (int c = 0; c < 4; ++c) {
        const complex z = amplitude(ctx.s1, biject(ctx.lat, a, y), c);
        // Row y + N holds the four amplitudes with walker 2 at y, so y = -40 goes to row 0 and y =
        // 40 to row 80.
        F[4 * static_cast<std::size_t>(y + ctx.lat.N) + c] = z;
        p += c_abs_sq(z);
      }
    if (p == 0.0) continue;  // an unreached position: nothing to compare
    ++compared;
    // p is the probability of finding walker 1 at a. Dividing by its root gives the conditional
    // state trace 1, and the skip above keeps p = 0 out of the division.
    for (complex& z : F) z = {z.re / std::sqrt(p), z.im / std::sqrt(p)};
    std::vector<complex> dref;
    const int it_ref = scalar::QR_algorithm_factor(F, n1, 4, &dref);
    in_every_configuration([&](const std::string& config) {
      std::vector<complex> d;
      EXPECT_EQ(QR_algorithm_factor(F.data(), n1, 4, &d), it_ref) << "a " << a << ", " << config;
      EXPECT_EQ(first_difference(d, dref), -1) << "a " << a << ", " << config;
    });
  }
  // Guards against passing without a comparison: the three even positions must all have been
  // reached.
  EXPECT_GE(compared, 3);
}

}  // namespace
}  // namespace duowalk
