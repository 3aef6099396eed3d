// Joint lattice of the two walkers: 2N + 1 sites per walker, (2N + 1)^2
// joint nodes of Edges = 4 coin amplitudes each, and the node index of the
// joint position (i, j), walker 1's position the major index.
#pragma once

namespace duowalk {

struct lattice {
  int N = 0;
  int Edges = 0;    // 4 once the lattice is made
  int Nodes1D = 0;  // sites per walker, 2N + 1
  int Nodes = 0;    // joint nodes, Nodes1D^2
};

inline lattice make_lattice(int N) { return lattice{N, 4, 2 * N + 1, (2 * N + 1) * (2 * N + 1)}; }

inline int biject(const lattice& lat, int i, int j) {
  return (i + lat.N) * lat.Nodes1D + (j + lat.N);
}

// out[0] = walker-1 position, out[1] = walker-2 position of node n.
inline void bijinv(const lattice& lat, int out[2], int n) {
  const int r = n % lat.Nodes1D;
  out[0] = (n - r) / lat.Nodes1D - lat.N;
  out[1] = r - lat.N;
}

}  // namespace duowalk
