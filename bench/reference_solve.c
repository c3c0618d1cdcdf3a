/* The reference for the speed comparison of a whole run: a minimal C program that does the
   job of a redirected mtxsolve run. It reads N and the augmented matrix one number per line
   with fgets and strtod, writes the same dialogue with stdio (the title and the explanation,
   every prompt, every typed line echoed after its prompt, the unknowns and the closing
   prompt, lines ended by CR LF), and runs the same Gauss-Jordan loops with long double
   intermediates and double storage.

   It handles what the comparison's input holds: N in 0..89, every line a number that
   mtxsolve accepts, no zero on the diagonal. The unknowns are written in mtxsolve's number
   text for a double, from 16 digits rounded by printf; the comparison checks that both
   programs wrote the same bytes before it times them. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { max_n = 89 };

static double a[max_n + 1][max_n + 2];

#define INDENT "              "

static const char title[] =
    "\r\n\r\n" INDENT "***   GAUSS-JORDAN ELIMINATION   ***\r\n"
    "\r\n" INDENT "         by Quillbarrowend\r\n"
    "\r\n\r\n" INDENT "N Linear Equations with Unknowns  X1, X2, ... XN :\r\n"
    "\r\n\r\n" INDENT "A11 x X1  +  A12 x X2 ... A1N x XN  =  A1(N+1)\r\n"
    "\r\n" INDENT "A21 x X1  +  A22 x X2 ... A2N x XN  =  A2(N+1)\r\n"
    "\r\n" INDENT " :    :       :    :       :    :        :\r\n"
    "\r\n" INDENT "AN1 x X1  +  AN2 x X2 ... ANN x XN  =  AN(N+1)\r\n"
    "\r\n\r\n" INDENT "NUMBER OF UNKNOWNS ( N ) = ";

/* Reads one line, echoes it after "? " with CR LF, and converts it. */
static int read_number(double *value) {
  char line[300];
  if (!fgets(line, sizeof line, stdin)) return 0;
  line[strcspn(line, "\r\n")] = 0;
  printf("? %s\r\n", line);
  *value = strtod(line, NULL);
  return 1;
}

/* The number text of a double: a sign position, then at most 16 significant digits in
   fixed form when they need at most 16 places on either side of the point (no zero before
   the point), else in exponent form with D. */
static void number_text(double value, char *text) {
  char digits[32];
  char *out = text;
  *out++ = signbit(value) && value != 0 ? '-' : ' ';
  if (value == 0) {
    strcpy(out, "0");
    return;
  }
  snprintf(digits, sizeof digits, "%.15e", fabs(value)); /* d.ddddddddddddddde+XX */
  const int point = atoi(digits + 18) + 1;
  memmove(digits + 1, digits + 2, 15);
  int n = 16;
  while (n > 1 && digits[n - 1] == '0') --n;
  if (point <= 16 && n - point <= 16) {
    if (point <= 0) {
      *out++ = '.';
      for (int k = 0; k < -point; ++k) *out++ = '0';
      memcpy(out, digits, (size_t)n);
      out += n;
    } else if (point < n) {
      memcpy(out, digits, (size_t)point);
      out += point;
      *out++ = '.';
      memcpy(out, digits + point, (size_t)(n - point));
      out += n - point;
    } else {
      memcpy(out, digits, (size_t)n);
      out += n;
      for (int k = n; k < point; ++k) *out++ = '0';
    }
    *out = 0;
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      memcpy(out, digits + 1, (size_t)(n - 1));
      out += n - 1;
    }
    sprintf(out, "D%c%02d", point - 1 < 0 ? '-' : '+', abs(point - 1));
  }
}

int main(void) {
  double value;
  fputs(title, stdout);
  if (!read_number(&value)) return 1;
  const int n = (int)value;
  if (n < 0 || n > max_n) return 1;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n + 1; ++j) {
      printf(INDENT "A  %d  %d   =  ", i, j);
      if (!read_number(&a[i][j])) return 1;
    }
  }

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
  for (int i = 1; i <= n; ++i) {
    char text[32];
    number_text(a[i][n + 1], text);
    printf("\r\n" INDENT "X %d   =  %s \r\n", i, text);
  }
  fputs("\r\n" INDENT "( Press any key to exit ... )\r\n\r\n", stdout);
  return 0;
}
