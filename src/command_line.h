// The program's command line, the same on every host: --help (or -h) and --version print
// their text on standard output; every other argument is ignored.
#pragma once

// --help, -h or --version among the arguments: the text is printed and true returned.
bool answered_argument(int argc, char** argv);
