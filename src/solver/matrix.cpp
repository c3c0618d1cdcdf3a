#include "solver/matrix.h"

#include <bit>
#include <cstring>
#include <utility>

#include "assertion/assertion.h"
#include "fp/extended.h"
#include "runtime/reports.h"

namespace solver {

namespace {

double* elements(Matrix& a) { return static_cast<double*>(a.array.storage.get()); }
const double* elements(const Matrix& a) {
  return static_cast<const double*>(a.array.storage.get());
}

// Element (i, j) with the first index varying fastest (both lower bounds are 0).
std::size_t index(const Matrix& a, int i, int j) {
  MTX_ASSERT(i >= 0 && i <= a.n && j >= 0 && j <= a.n + 1);
  return static_cast<std::size_t>(j) * a.array.dimensions[0].count + static_cast<std::size_t>(i);
}

// The wait after a row operation, which stops at the first element whose operation raised
// an unmasked exception: that exception raises, with the wait's own site as the point of
// failure. Masked flags (underflow, inexact) never raise: they are not looked at unless the
// row stopped, and then the table takes the unmasked one.
void wait(std::uint16_t& call_site, std::size_t done, std::size_t count, std::uint16_t site) {
  if (done == count) return;
  const fp::Flags raised = fp::flags();
  fp::clear_flags();
  call_site = site;
  runtime::check_fp_exceptions(raised);
}

}  // namespace

void create_matrix(Matrix& a, std::int16_t n) {
  a.n = n;
  a.column_count = static_cast<std::int16_t>(n + 1);
  runtime::dimension_array(a.array, true, sizeof(double), {{0, n}, {0, a.column_count}});
}

double element(const Matrix& a, int i, int j) { return elements(a)[index(a, i, j)]; }

void store(Matrix& a, int i, int j, double value) { elements(a)[index(a, i, j)] = value; }

int diagonal_check(const Matrix& a) {
  constexpr std::uint64_t magnitude = 0x7FFF'FFFF'FFFF'FFFFu;
  for (int k = 1; k <= a.n; ++k)
    if ((std::bit_cast<std::uint64_t>(element(a, k, k)) & magnitude) == 0) return k;
  return 0;
}

void eliminate(Matrix& a, std::uint16_t& call_site) {
  const int n = a.n;
  const auto count = static_cast<std::size_t>(a.column_count);  // columns 1..n+1
  const std::size_t stride = a.array.dimensions[0].count;
  const auto step = static_cast<std::ptrdiff_t>(stride);
  double* base = elements(a);
  fp::clear_flags();
  for (int p = 1; p <= n; ++p) {
    // The pivot value and the row factor: the row operations copy them before the row
    // changes.
    double* pivot_row = base + p;  // A(p, j) at pivot_row[j * stride]
    const double& pivot = pivot_row[stride * static_cast<std::size_t>(p)];
    wait(call_site, fp::divide_row(pivot_row + stride, step, count, pivot), count,
         divide_wait_site);
    // The rows above the pivot row and those below it, each run of them in one operation that
    // stops where the waits after each row would: the row that stopped waits.
    for (const auto& [first, last] : {std::pair{1, p - 1}, std::pair{p + 1, n}}) {
      if (first > last) continue;
      const auto rows = static_cast<std::size_t>(last - first + 1);
      double* row = base + first;
      const std::size_t done = fp::reduce_rows(row + stride, rows, pivot_row + stride, step, count,
                                               row + stride * static_cast<std::size_t>(p));
      if (done < rows * count) wait(call_site, done % count, count, update_wait_site);
    }
  }
  fp::clear_flags();
}

double unknown(const Matrix& a, int i) {
  MTX_ASSERT(i >= 1 && i <= a.n);
  return element(a, i, a.n + 1);
}

}  // namespace solver
