/* The reference for the speed comparison of a whole run: reads N and the augmented matrix
   as mtxsolve reads them from redirected input (one number per line), runs the same
   Gauss-Jordan loops with long double intermediates and double storage, and prints the
   unknowns. */
#include <stdio.h>
#include <stdlib.h>

enum { max_n = 89 };

static double a[max_n + 1][max_n + 2];

static int read_number(double *value) {
  char line[300];
  if (!fgets(line, sizeof line, stdin)) return 0;
  *value = strtod(line, NULL);
  return 1;
}

int main(void) {
  double value;
  if (!read_number(&value)) return 1;
  const int n = (int)value;
  if (n < 0 || n > max_n) return 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n + 1; ++j)
      if (!read_number(&a[i][j])) return 1;

  for (int p = 1; p <= n; ++p) {
    const long double pivot = a[p][p];
    for (int j = 1; j <= n + 1; ++j) a[p][j] = (double)(a[p][j] / pivot);
    for (int r = 1; r <= n; ++r) {
      if (r == p) continue;
      const long double factor = a[r][p];
      for (int j = 1; j <= n + 1; ++j)
        a[r][j] = (double)(a[r][j] - (long double)a[p][j] * factor);
    }
  }
  for (int i = 1; i <= n; ++i) printf("X %d = %.16g\n", i, a[i][n + 1]);
  return 0;
}
