// Where the coin-and-shift kernels send a node's four post-coin amplitudes:
// the moves of the plain torus, of the torus with this step's broken links,
// or of a shift table.
#pragma once

#include <cstddef>

#include "base/complex.h"

namespace duowalk {

// Where the four components of node (p, q) go: moves.row(res, p) is the
// destination of row p's nodes, .slots(q, s) those of node (p, q). Everything
// a row needs is held by value, as the stores (byte copies) could otherwise
// alias it and force it to be read again at every node.
struct torus_moves {
  int n1;
  // Component k of (p, q) moves to (p + d1(k), q + d2(k)), both walkers
  // wrapping round their cycles.
  struct row_moves {
    complex* up;    // row p + 1
    complex* down;  // row p - 1
    int n1;
    void slots(int q, complex* s[4]) const {
      const std::size_t right = static_cast<std::size_t>(q + 1 == n1 ? 0 : q + 1) * 4;
      const std::size_t left = static_cast<std::size_t>(q == 0 ? n1 - 1 : q - 1) * 4;
      s[0] = up + right + 0;
      s[1] = up + left + 1;
      s[2] = down + right + 2;
      s[3] = down + left + 3;
    }
  };
  row_moves row(complex* res, int p) const {
    const std::size_t up = static_cast<std::size_t>(p + 1 == n1 ? 0 : p + 1) * n1;
    const std::size_t down = static_cast<std::size_t>(p == 0 ? n1 - 1 : p - 1) * n1;
    return {res + up * 4, res + down * 4, n1};
  }
};
// The closed-torus moves with this step's broken links, when no two broken
// links of one walker meet at a site: a walker whose move would cross a
// broken link stays on its site with its coin bit flipped (walker 1's bit 2,
// walker 2's bit 1); the other walker moves as usual. This is the table the
// link rewrites make from the torus, computed instead of read.
struct linked_torus_moves {
  int n1;
  const char* up_blocked;     // [p]: walker 1's link between rows p and p + 1 is broken
  const char* right_blocked;  // [q]: walker 2's link between columns q and q + 1
  struct row_moves {
    complex* up;    // where the components moving up (0, 1) go, with their bit 2
    complex* down;  // and those moving down (2, 3)
    int up_bit, down_bit;
    const char* right_blocked;
    int n1;
    void slots(int q, complex* s[4]) const {
      const bool right_stays = right_blocked[q] != 0;
      const bool left_stays = q > 0 && right_blocked[q - 1] != 0;  // the closing link holds
      const std::size_t right =
          static_cast<std::size_t>(right_stays ? q : (q + 1 == n1 ? 0 : q + 1)) * 4;
      const std::size_t left =
          static_cast<std::size_t>(left_stays ? q : (q == 0 ? n1 - 1 : q - 1)) * 4;
      const int right_bit = right_stays ? 1 : 0, left_bit = left_stays ? 0 : 1;
      s[0] = up + right + (up_bit | right_bit);
      s[1] = up + left + (up_bit | left_bit);
      s[2] = down + right + (down_bit | right_bit);
      s[3] = down + left + (down_bit | left_bit);
    }
  };
  row_moves row(complex* res, int p) const {
    const bool up_stays = up_blocked[p] != 0;
    const bool down_stays = p > 0 && up_blocked[p - 1] != 0;
    const std::size_t up = static_cast<std::size_t>(up_stays ? p : (p + 1 == n1 ? 0 : p + 1)) * n1;
    const std::size_t down =
        static_cast<std::size_t>(down_stays ? p : (p == 0 ? n1 - 1 : p - 1)) * n1;
    return {res + up * 4, res + down * 4, up_stays ? 2 : 0, down_stays ? 0 : 2, right_blocked, n1};
  }
};

struct table_moves {
  int n1;
  const int* tab;
  struct row_moves {
    const int* entries;  // the table rows of row p's nodes
    complex* res;
    void slots(int q, complex* s[4]) const {
      const int* e = entries + static_cast<std::size_t>(q) * 8;
      for (int k = 0; k < 4; ++k)
        s[k] = res + static_cast<std::size_t>(e[2 * k]) * 4 + e[2 * k + 1];
    }
  };
  row_moves row(complex* res, int p) const {
    return {tab + static_cast<std::size_t>(p) * n1 * 8, res};
  }
};

}  // namespace duowalk
