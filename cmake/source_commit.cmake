# Writes the header that names the source's commit for the programs' --version:
#   cmake -DSOURCE=<checkout> -DOUT=<header> -P source_commit.cmake
# Run at every build; the header is rewritten only when the commit (or whether the checkout has
# changes not committed) is another, so that nothing is built again for nothing.
execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
else()
  execute_process(COMMAND git -C "${SOURCE}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT changes STREQUAL "")
    string(APPEND commit " with changes not committed")
  endif()
endif()
file(WRITE "${OUT}.new" "// Made by cmake/source_commit.cmake at build time.\n#pragma once\n#define SOURCE_COMMIT \"${commit}\"\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
