#include "linalg/qr.h"

#include <cmath>
#include <utility>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/householder.h"
#include "linalg/householder4.h"

namespace duowalk {

namespace {

constexpr int max_iterations = 50;
constexpr int eigenvector_iterations = 500;

}  // namespace

namespace {}  // namespace

matrix QR_algorithm(const matrix& A) { return QR_algorithm(A, nullptr); }

namespace {

// Indices i whose row and column of A are both exactly zero are left out: such
// a row and column stay exactly zero in every iterate, their reflector is the
// identity, and every other reflector has a zero there, so the rest of the
// iteration makes the same operations without them, less additions of exact
// zeros. Unreached positions of a walk give such rows.
std::vector<int> occupied_indices(const matrix& A) {
  const int n = A.cols();
  std::vector<unsigned char> used(static_cast<std::size_t>(n), 0);
  for (int c = 0; c < n; ++c) {
    const complex* column = A.data() + static_cast<std::size_t>(A.rows()) * c;
    unsigned char any = 0;
    for (int r = 0; r < n; ++r) {
      const unsigned char nonzero = (column[r].re != 0.0) | (column[r].im != 0.0);
      used[r] |= nonzero;
      any |= nonzero;
    }
    used[c] |= any;
  }
  std::vector<int> kept;
  for (int i = 0; i < n; ++i)
    if (used[i] != 0) kept.push_back(i);
  return kept;
}

inline bool nonzero(complex z) { return z.re != 0.0 || z.im != 0.0; }

// The same when every row and column outside `candidates` (increasing) is
// known to be zero: a candidate with a nonzero diagonal element is kept at
// once, the others only if their row or column holds a nonzero element.
std::vector<int> occupied_indices(const matrix& A, const std::vector<int>& candidates) {
  std::vector<int> kept;
  for (int i : candidates) {
    bool used = nonzero(at(A, i, i));
    for (std::size_t k = 0; k < candidates.size() && !used; ++k)
      used = nonzero(at(A, i, candidates[k])) || nonzero(at(A, candidates[k], i));
    if (used) kept.push_back(i);
  }
  return kept;
}

}  // namespace

namespace {

matrix QR_on_indices(const matrix& A, int* iterations, const std::vector<int>& kept);

}  // namespace

matrix QR_algorithm(const matrix& A, int* iterations) {
  return QR_on_indices(A, iterations, occupied_indices(A));
}

matrix QR_algorithm(const matrix& A, int* iterations, const std::vector<int>& candidates) {
  return QR_on_indices(A, iterations, occupied_indices(A, candidates));
}

namespace {

// The iteration on the rows and columns `kept` of A, the others being zero.
matrix QR_on_indices(const matrix& A, int* iterations, const std::vector<int>& kept) {
  const int n = A.cols();
  const double tolerance = std::pow(10.0, -5.0);
  const int m = static_cast<int>(kept.size());
  qr_engine e;
  e.n = m;
  e.ak.resize(static_cast<std::size_t>(m) * m);
  for (int c = 0; c < m; ++c)
    for (int r = 0; r < m; ++r) e.ak[r + static_cast<std::size_t>(m) * c] = at(A, kept[r], kept[c]);
  e.next.resize(e.ak.size());
  e.v.assign(e.ak.size(), complex{0.0, 0.0});
  e.f.assign(static_cast<std::size_t>(m), 0.0);
  e.s.resize(static_cast<std::size_t>(m));
  std::vector<complex> previous(static_cast<std::size_t>(m));
  int done = 0;
  while (done < max_iterations) {
    ++done;
    for (int i = 0; i < m; ++i) previous[i] = e.ak[i + static_cast<std::size_t>(m) * i];
    qr_factor(e);        // ak: the triangular factor Q Ak
    qr_next_iterate(e);  // next: Q Ak Q^H
    // Squared change of the diagonal between the two iterates.
    double cost = 0.0;
    for (int i = 0; i < m; ++i) {
      const complex neg = c_mult(complex{-1.0, 0.0}, previous[i]);
      cost += c_abs_sq(c_sum(neg, e.next[i + static_cast<std::size_t>(m) * i]));
    }
    std::swap(e.ak, e.next);  // ak: the new iterate; next: the triangular factor
    if (cost <= tolerance) break;
  }
  if (iterations != nullptr) *iterations = done;
  // The triangular factor, zero in the rows and columns left out; its
  // negated diagonal holds the estimates (-0 at the left-out ones).
  // The diagonal is written without being read where it was left out: a read
  // of fresh zero pages maps them as shared zeros, which the write then has to
  // replace while interrupting every other thread's core.
  matrix E(n, n);
  std::vector<unsigned char> is_kept(static_cast<std::size_t>(n), 0);
  for (int c = 0; c < m; ++c) {
    is_kept[static_cast<std::size_t>(kept[c])] = 1;
    for (int r = 0; r < m; ++r)
      at(E, kept[r], kept[c]) = e.next[r + static_cast<std::size_t>(m) * c];
  }
  for (int i = 0; i < n; ++i) {
    complex& d = at(E, i, i);
    d = is_kept[static_cast<std::size_t>(i)] ? complex{-d.re, -d.im} : complex{-0.0, -0.0};
  }
  return E;
}

}  // namespace

void QR_algorithm2(const matrix& A, matrix& D, matrix& V) {
  if (A.cols() == 4)  // the coin matrix: the fixed-size engine, the same bits
    qr_eigenvectors_4(A, eigenvector_iterations, D, V);
  else
    qr_eigenvectors(A, eigenvector_iterations, D, V);
}

namespace {

// -|d| ln |d| of one estimate d with |d|^2 = p, or 0 when p <= 1e-10.
double entropy_term(double p) {
  if (p <= std::pow(10.0, -10.0)) return 0.0;
  const double a = std::sqrt(p);
  return -(a * std::log(a));
}

}  // namespace

double entropy(const matrix& M) {
  double S = 0.0;
  for (int i = 0; i < M.cols(); ++i) S = S + entropy_term(c_abs_sq(at(M, i, i)));
  return S;
}

double entropy_of_diagonal(const complex* d, int n) {
  double S = 0.0;
  for (int i = 0; i < n; ++i) S = S + entropy_term(c_abs_sq(d[i]));
  return S;
}

namespace {

double entropy_on_indices(spectra_mode spectra, const matrix& M, const std::vector<int>& kept);

}  // namespace

double von_neumann_entropy(spectra_mode spectra, const matrix& M) {
  return entropy_on_indices(spectra, M, occupied_indices(M));
}

double von_neumann_entropy(spectra_mode spectra, const matrix& M,
                           const std::vector<int>& candidates) {
  return entropy_on_indices(spectra, M, occupied_indices(M, candidates));
}

namespace {

// The entropy of M from its rows and columns `kept`, the others being zero.
double entropy_on_indices(spectra_mode spectra, const matrix& M, const std::vector<int>& kept) {
  if (spectra == spectra_mode::exact) {
    // The zero rows and columns of unreached positions add only zero
    // eigenvalues, which the entropy skips.
    const int m = static_cast<int>(kept.size());
    if (m == M.cols()) return spectrum_entropy(hermitian_eigenvalues(M));
    std::vector<complex> block(static_cast<std::size_t>(m) * m);
    const matrix_view B{m, m, block.data()};
    for (int c = 0; c < m; ++c)
      for (int r = 0; r < m; ++r)
        block[r + static_cast<std::size_t>(m) * c] = at(M, kept[r], kept[c]);
    return spectrum_entropy(hermitian_eigenvalues_in_place(B));
  }
  return entropy(QR_on_indices(M, nullptr, kept));
}

}  // namespace

}  // namespace duowalk
