// NaN results of the software engine, chosen as the x87 chooses them.
#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp::detail::soft {

Extended invalid_result() {
  raise_flags(invalid);
  return indefinite;
}

Extended nan_result(Extended a, Kind a_kind, Extended b, Kind b_kind) {
  if (a_kind == Kind::unsupported || b_kind == Kind::unsupported) return invalid_result();
  if (a_kind == Kind::signalling_nan || b_kind == Kind::signalling_nan) raise_flags(invalid);
  Extended winner = a;
  if (!is_nan(a_kind)) {
    winner = b;
  } else if (is_nan(b_kind)) {
    if (a_kind != b_kind) {
      winner = a_kind == Kind::quiet_nan ? a : b;  // the quiet one wins
    } else if (a.significand != b.significand) {
      winner = a.significand > b.significand ? a : b;
    } else {
      winner = sign_of(a) ? b : a;  // equal significands: the positive one
    }
  }
  winner.significand |= quiet_bit;
  return winner;
}

}  // namespace fp::detail::soft
