// The augmented matrix of the system of equations and the Gauss-Jordan elimination on it.
//
// A(i, j) for 1 <= i <= N and 1 <= j <= N is the coefficient of Xj in equation i, A(i, N+1)
// its right-hand side. The array has rows 0..N and columns 0..N+1 (row 0 and column 0 are
// never used), all +0.0 when created, and lives until the program ends.
//
// Every operation is done in extended precision through fp:: and rounded to double when its
// result is stored. After each stored result the solver waits for the floating-point unit:
// an invalid operation (0/0) or a result beyond the double range raises "Overflow", x/0
// raises "Division by zero", each before the result is stored, so the matrix stays as it was
// at the fault. Underflow and inexact results are not faults.
#pragma once

#include <cstdint>

#include "runtime/arrays.h"

namespace solver {

// The offsets reported as the point of failure for a fault in the elimination: the wait after
// the division of the pivot row and the wait after a row update.
inline constexpr std::uint16_t divide_wait_site = 0x028B;
inline constexpr std::uint16_t update_wait_site = 0x02E1;

struct Matrix {
  runtime::ArrayRecord array;
  std::int16_t n = 0;             // number of unknowns
  std::int16_t column_count = 0;  // N + 1 in 16 bits
};

// Creates the matrix for n unknowns through dimension_array (bounds 0..n and 0..n+1, the
// upper bound n + 1 taken in 16 bits, 8-byte elements). Raises "Subscript out of range" for
// n < 0 or n >= 90 and "Out of memory" when there is no room.
void create_matrix(Matrix& a, std::int16_t n);

// A(i, j); 0 <= i <= n, 0 <= j <= n + 1.
double element(const Matrix& a, int i, int j);
// Stores a coefficient into A(i, j); 1 <= i <= n, 1 <= j <= n + 1.
void store(Matrix& a, int i, int j, double value);

// The smallest k in 1..n with A(k, k) zero (exactly; minus zero counts), or 0 for none.
// Compares without arithmetic.
int diagonal_check(const Matrix& a);

// Gauss-Jordan without pivot search or row exchanges, in place: for p = 1..n the pivot row is
// divided by a copy of A(p, p) over every column 1..n+1, then every other row r has A(p, j)
// times a copy of A(r, p) subtracted over every column. Raises as described above, with
// call_site (the run's, runtime::Run) set to the site of the wait that raised.
void eliminate(Matrix& a, std::uint16_t& call_site);

// The unknown Xi = A(i, n + 1); 1 <= i <= n.
double unknown(const Matrix& a, int i);

}  // namespace solver
