// A pipe for a test to put in place of standard input: binary on Windows, as a redirected
// input is there.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

inline int make_test_pipe(int ends[2]) { return _pipe(ends, 4096, _O_BINARY); }
#else
#include <unistd.h>

inline int make_test_pipe(int ends[2]) { return pipe(ends); }
#endif
