// The run sequence: the program's own main routine, one straight run from the set-up of the
// screen to the final key press.
//
// It prints the title and the explanation, reads N, creates the augmented matrix, reads every
// coefficient in the one-row print window on row 23, clears the screen, and prints either the
// zero-diagonal message or the unknowns X1 ... XN, then the closing prompt, and waits for a
// key.
//
// Expects: start-up has run (the console has adopted the screen). Returns at its end
// statement, after the key or at the end of redirected input during the key wait: the
// caller then runs end_program (runtime::run_program does). A failure (the limits on N, the
// end of redirected input during an entry, a fault in the elimination) throws
// errors::RunError, the run's call site left at its point of failure, and a user break
// during an entry throws console::UserBreak, for the program's top level to end the run.
#pragma once

#include <cstdint>

namespace runtime {
struct Run;
}

namespace solver {

// The stable offsets of the run sequence's call sites that can fail: a failure at a call site
// always reports the same address. A fault in the elimination reports the matrix's own wait
// sites instead (solver/matrix.h).
namespace call_site {
inline constexpr std::uint16_t select_text_mode = 0x0012;
inline constexpr std::uint16_t set_colours = 0x001E;
inline constexpr std::uint16_t set_width = 0x002F;
inline constexpr std::uint16_t entry_of_n = 0x0142;
inline constexpr std::uint16_t dimension_array = 0x0169;
inline constexpr std::uint16_t set_print_window = 0x0177;
inline constexpr std::uint16_t row_counter = 0x0185;
inline constexpr std::uint16_t entry_of_coefficient = 0x01D4;
inline constexpr std::uint16_t key_wait = 0x0341;
}  // namespace call_site

void run_sequence(runtime::Run& run);

}  // namespace solver
