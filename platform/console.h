// The programs' standard streams, alike on every system.
#pragma once

/// Makes standard output and error give their bytes unchanged, so that a pipe or a file gets
/// the same bytes and LF line ends on every system (Windows' C runtime would write CR LF).
/// Called first thing in each program's main.
void use_binary_standard_output();
