/* The program's code that a redirected run never reaches, placed apart at the start of the
   code's segment, so that a run that does not reach it does not take up its pages either: the
   kernel maps a block of a file's pages around each one touched, and code spread among the
   code that every run reaches would be mapped with it. Here: the compiler's cold parts of
   every function, the software engine (a run with NO87 set reaches it), the screen's renderer,
   the key decoder, the locale's character sets, the terminal's keys and input waits, the
   command line's answers and messages, and the C++ run-time's exception handling and unwinder.
   Of the program's own units only their functions are listed (.text): the inline functions
   that a unit holds a copy of stay with the rest, since the program keeps one copy for every
   unit. What is placed here changes no behaviour: a run that reaches it takes its pages as it
   comes to them. */
SECTIONS
{
  . = ALIGN(CONSTANT (MAXPAGESIZE));
  .text.unreached :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *libmtx_fp.a:soft_*.cpp.o(.text)
    *libmtx_host.a:terminal_renderer.cpp.o(.text)
    *libmtx_host.a:key_decoder.cpp.o(.text)
    *libmtx_host_posix.a:locale_charset.cpp.o(.text)
    *libmtx_host_posix.a:terminal_keys.cpp.o(.text)
    *libmtx_host_posix.a:input_wait.cpp.o(.text)
    *command_line_posix.cpp.o(.text)
    *libgcc_eh.a:*(.text .text.*)
    EXCLUDE_FILE(*libstdc++.a:eh_alloc.o *libstdc++.a:new_*.o *libstdc++.a:del_*.o
                 *libstdc++.a:new_handler.o) *libstdc++.a:*(.text .text.*)
  }
}
INSERT BEFORE .init;
