// Whether the tests run under Wine, for the few checks that Wine cannot hold: Debian's Wine keeps
// no access list that a program sets on a file, and shows one made up from the Unix mode.
#pragma once

/// True when the program runs under Wine.
bool under_wine();
