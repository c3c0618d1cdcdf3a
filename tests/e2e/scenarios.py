"""The command line of the end-to-end scripts, which run a list of named scenarios:

    SCRIPT --list            the scenarios' names, one a line (the build registers each
                             as a test of its own, named SCRIPT.NAME)
    SCRIPT PROGRAM           every scenario, against the program
    SCRIPT PROGRAM NAME      the one scenario of that name
"""

import sys


def chosen(names, usage):
    """The program and the scenario names to run, from the command line; prints the names
    and exits for --list, and prints the usage and exits with 2 for any other command line
    or a name not in names."""
    args = sys.argv[1:]
    if args == ["--list"]:
        print("\n".join(dict.fromkeys(names)))
        sys.exit(0)
    if len(args) not in (1, 2) or (len(args) == 2 and args[1] not in names):
        print(usage)
        print(__doc__)
        if len(args) == 2:
            print(f"no scenario {args[1]!r}; there are: {' '.join(dict.fromkeys(names))}")
        sys.exit(2)
    return args[0], args[1:] or list(dict.fromkeys(names))
