# --help, --version and an unknown argument for one program, run in a fresh folder that holds a
# settings file with credentials: each is answered at once, with its status, and nothing is made
# in the folder (no session, no log, no signal file, no login). Run by CTest as
#   cmake -DPROGRAM=<program> -DNAME=<signal-reader|signal-chats|signal-replay> -DWORK_DIR=<dir> -P command_line_test.cmake
# and -DEMULATOR=<what runs the program when it was cross-built (Wine)>, empty for none.
cmake_minimum_required(VERSION 3.22)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# Credentials that TDLib would take: a program that started a login would make its folder.
file(WRITE ${WORK_DIR}/signal-reader.env
     "TELEGRAM_API_ID=12345\nTELEGRAM_API_HASH=0123456789abcdef0123456789abcdef\nCHANNELS=-1001234567890=Gold\n")

# On Windows the reader and the lister work in the folder that holds them: a copy runs there,
# with TDLib's DLL beside it.
set(program ${PROGRAM})
if(EMULATOR)
  get_filename_component(file_name ${PROGRAM} NAME)
  get_filename_component(built_in ${PROGRAM} DIRECTORY)
  file(COPY_FILE ${PROGRAM} ${WORK_DIR}/${file_name})
  if(EXISTS ${built_in}/tdjson.dll)
    file(COPY_FILE ${built_in}/tdjson.dll ${WORK_DIR}/tdjson.dll)
  endif()
  set(program ${WORK_DIR}/${file_name})
endif()

file(GLOB_RECURSE before LIST_DIRECTORIES true RELATIVE ${WORK_DIR} ${WORK_DIR}/*)

set(failures "")
# Notes a failure unless `condition` (an if() condition, as text) holds after the last run.
macro(expect condition what)
  set(held FALSE)
  cmake_language(EVAL CODE "if(${condition})\n set(held TRUE)\nendif()")
  if(NOT held)
    string(APPEND failures "  ${NAME} ${arguments}: ${what}\n    status ${status}\n    out: ${out}\n    err: ${err}\n")
  endif()
endmacro()

function(run)
  set(arguments ${ARGN})
  execute_process(COMMAND ${EMULATOR} ${program} ${arguments} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  # Wine's own complaints are not the program's.
  string(REGEX REPLACE "[0-9a-f]+:(fixme|err|warn):[^\n]*\n" "" err "${err}")
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(arguments "${arguments}" PARENT_SCOPE)
endfunction()

run(--help)
expect("status EQUAL 0" "status 0")
expect("out MATCHES \"^usage: ${NAME} \"" "the usage first")
expect("out MATCHES \"\nSettings, from the environment, or else from signal-reader.env in [^\n]+:\n\"" "where the settings file is looked for")
expect("out MATCHES \"\n  CHANNELS\"" "the settings it reads")
expect("err STREQUAL \"\"" "nothing on standard error")

run(--version)
expect("status EQUAL 0" "status 0")
expect("out MATCHES \"^${NAME} [0-9]+[.][0-9]+[.][0-9]+ [(]source commit [0-9a-f]+( with changes not committed)?[)]\n\"" "the version and the commit")
if(NAME STREQUAL "signal-replay")
  expect("NOT out MATCHES \"TDLib\"" "no TDLib in a program that loads none")
else()
  expect("out MATCHES \"\nTDLib 1[.][0-9]+[.][0-9]+\n$\"" "the version of the TDLib it loads")
endif()

# signal-replay reads its options as other tools do (the first of --help and --version is
# answered) and wants a FILE; the others take one argument at most.
if(NAME STREQUAL "signal-replay")
  set(wrong_lines --bogus -x "--report")
else()
  set(wrong_lines --bogus -x "--help --version" "--help=all")
endif()
foreach(wrong IN LISTS wrong_lines)
  separate_arguments(wrong_list UNIX_COMMAND "${wrong}")
  run(${wrong_list})
  expect("status EQUAL 2" "status 2")
  expect("out STREQUAL \"\"" "nothing on standard output")
  expect("err MATCHES \"usage: ${NAME} \"" "the usage on standard error")
endforeach()

file(GLOB_RECURSE after LIST_DIRECTORIES true RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
if(NOT before STREQUAL after)
  string(APPEND failures "  the folder changed: before [${before}], after [${after}]\n")
endif()

if(failures)
  message(FATAL_ERROR "${NAME}'s command line:\n${failures}")
endif()
