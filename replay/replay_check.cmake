# Runs signal-replay on a recording in a fresh working directory and compares what it did:
#   cmake -DREPLAY=signal-replay -DINPUT=file -DWORK=dir -P replay_check.cmake, and
#   NAME       the file name the recording is replayed under (default: INPUT's name); it may
#              lie in a folder ("ChatExport/result.json")
#   ARG        the path given to signal-replay instead of NAME (a folder, say)
#   STDIN      ON: replay it from standard input ("-")
#   TZ         the time zone of the replay (default UTC0, in which the fixtures' dates are)
#   REPORT     the review page to ask for with --report, relative to the working directory
#   ARGS       the arguments to give instead, split as a shell splits them, for the forms of the
#              command line; REPORT then only names the page to compare
#   EXPECTED_PAGE  a file holding the expected page from its rows to its summary's end
#   STATUS     the expected exit status (default 0)
#   EXPECTED_OUT, EXPECTED_ERR, EXPECTED_SIGNAL
#              files holding the expected standard output, standard error, signal file
#   SAME_AS    another recording whose replay must print the same console lines and leave the
#              same signal file
#   SETTINGS   a script that sets CHANNEL_NAME and CHANNEL_ID
#   EMULATOR   what runs signal-replay when it was cross-built (Wine), empty for none
#   PRINTED_PATH  a path that signal-replay makes and prints ("ChatExport/result.json"): a
#              Windows build prints it with Windows' own separator, taken here as "/"
# The fixtures are exports of the default channel, "Kestrave VIP" with id 1385294675; where the
# build watches another, the copy replayed names that one instead (its id in the old form too).
# The Received and Sent time stamps are replaced by <time>, the channel's name by <channel> and
# its id by <channel id>, so that the expected files hold neither the clock nor the settings. On a difference the actual output is
# left in WORK as actual.out / actual.err for comparison (or to take as the new expectation).
cmake_minimum_required(VERSION 3.22)
include(${SETTINGS})
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT DEFINED TZ)
  set(TZ UTC0)
endif()
set(ENV{TZ} "${TZ}")

# The channel's name as the review page writes it.
string(REPLACE "&" "&amp;" escaped_name "${CHANNEL_NAME}")
string(REPLACE "<" "&lt;" escaped_name "${escaped_name}")
string(REPLACE ">" "&gt;" escaped_name "${escaped_name}")
string(REPLACE "\"" "&quot;" escaped_name "${escaped_name}")
string(REPLACE "'" "&#39;" escaped_name "${escaped_name}")

function(normalize text out)
  string(REPLACE "(id ${CHANNEL_ID})" "(id <channel id>)" text "${text}")
  string(REPLACE ", id ${CHANNEL_ID})" ", id <channel id>)" text "${text}")
  string(REGEX REPLACE "\\((Received|Sent): [0-9][0-9][0-9][0-9]\\.[0-9][0-9]\\.[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\)"
         "(\\1: <time>)" text "${text}")
  if(NOT CHANNEL_NAME STREQUAL "")
    string(REPLACE "${CHANNEL_NAME}" "<channel>" text "${text}")
    string(REPLACE "${escaped_name}" "<channel>" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Copies the fixture `input` to `copy`, as an export of the configured channel.
function(copy_fixture input copy)
  file(READ "${input}" text)
  if(NOT CHANNEL_ID STREQUAL "1385294675")
    math(EXPR old_form "8589934592 + ${CHANNEL_ID}")
    string(REPLACE "9975229267" "${old_form}" text "${text}")
    string(REPLACE "1385294675" "${CHANNEL_ID}" text "${text}")
  endif()
  if(NOT CHANNEL_NAME STREQUAL "Kestrave VIP")
    string(REPLACE "\\" "\\\\" name "${CHANNEL_NAME}")
    string(REPLACE "\"" "\\\"" name "${name}")
    string(REPLACE "Kestrave VIP" "${name}" text "${text}")
  endif()
  file(WRITE "${copy}" "${text}")
endfunction()

# Replays `input` in `dir`; sets <prefix>_OUT, <prefix>_ERR, <prefix>_STATUS, <prefix>_SIGNAL.
function(replay input dir prefix)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  if(DEFINED NAME)
    set(name "${NAME}")
  else()
    get_filename_component(name "${input}" NAME)
  endif()
  set(command ${EMULATOR} "${REPLAY}")
  if(DEFINED ARGS)
    separate_arguments(args UNIX_COMMAND "${ARGS}")
    list(APPEND command ${args})
  elseif(DEFINED REPORT)
    list(APPEND command --report "${REPORT}")
  endif()
  # Windows' C runtime reads a TZ with summer time by US rules whatever rules it names; without a
  # TZ it takes Windows' own time zone, which Wine finds from the TZ that Wine runs in. So under
  # Wine a zone with rules is given to Wine alone: cmd starts the program with TZ taken away.
  if(EMULATOR AND TZ MATCHES ",")
    list(LENGTH EMULATOR emulator_length)
    list(SUBLIST command ${emulator_length} -1 program)
    list(POP_FRONT program windows_program)
    string(REPLACE "/" "\\" windows_program "Z:${windows_program}")
    list(JOIN program " " program)
    set(command ${EMULATOR} cmd /c "set TZ=&& ${windows_program} ${program}")
  endif()
  if(STDIN)
    copy_fixture("${input}" "${dir}/../stdin")
    if(NOT DEFINED ARGS)
      list(APPEND command -)
    endif()
    execute_process(COMMAND ${command} WORKING_DIRECTORY "${dir}" INPUT_FILE "${dir}/../stdin"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  else()
    get_filename_component(folder "${dir}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    copy_fixture("${input}" "${dir}/${name}")
    if(NOT DEFINED ARG)
      set(ARG "${name}")
    endif()
    if(NOT DEFINED ARGS)
      list(APPEND command "${ARG}")
    endif()
    execute_process(COMMAND ${command} WORKING_DIRECTORY "${dir}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  endif()
  normalize("${out}" out)
  normalize("${err}" err)
  if(DEFINED PRINTED_PATH AND REPLAY MATCHES "\\.exe$")
    string(REPLACE "/" "\\" windows_form "${PRINTED_PATH}")
    string(REPLACE "${windows_form}" "${PRINTED_PATH}" err "${err}")
  endif()
  set(signal "")
  if(EXISTS "${dir}/CHANNEL_01.txt")
    file(READ "${dir}/CHANNEL_01.txt" signal)
  endif()
  file(WRITE "${dir}/actual.out" "${out}")
  file(WRITE "${dir}/actual.err" "${err}")
  set(${prefix}_OUT "${out}" PARENT_SCOPE)
  set(${prefix}_ERR "${err}" PARENT_SCOPE)
  set(${prefix}_STATUS "${status}" PARENT_SCOPE)
  set(${prefix}_SIGNAL "${signal}" PARENT_SCOPE)
endfunction()

function(expect_file what actual expected_file)
  file(READ "${expected_file}" expected)
  string(REPLACE "\r\n" "\n" expected "${expected}")
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} differs from ${expected_file}\n--- expected:\n${expected}\n--- actual (in ${WORK}):\n${actual}")
  endif()
endfunction()

replay("${INPUT}" "${WORK}/run" RUN)
if(NOT RUN_STATUS STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${RUN_STATUS}, expected ${STATUS}\n--- stderr:\n${RUN_ERR}")
endif()
if(DEFINED EXPECTED_OUT)
  expect_file("standard output" "${RUN_OUT}" "${EXPECTED_OUT}")
endif()
if(DEFINED EXPECTED_ERR)
  expect_file("standard error" "${RUN_ERR}" "${EXPECTED_ERR}")
endif()
if(DEFINED EXPECTED_SIGNAL)
  expect_file("the signal file" "${RUN_SIGNAL}" "${EXPECTED_SIGNAL}")
endif()
if(DEFINED EXPECTED_PAGE)
  # Its rows, the summary and the notes; the style and the script are checked elsewhere.
  file(READ "${WORK}/run/${REPORT}" page)
  string(FIND "${page}" "<main id=\"rows\">" from)
  string(FIND "${page}" "</section>" to)
  if(from EQUAL -1 OR to EQUAL -1)
    message(FATAL_ERROR "the review page ${WORK}/run/${REPORT} has no rows and summary")
  endif()
  math(EXPR length "${to} + 10 - ${from}")
  string(SUBSTRING "${page}" ${from} ${length} page)
  normalize("${page}" page)
  file(WRITE "${WORK}/run/actual.page" "${page}\n")
  expect_file("the review page" "${page}\n" "${EXPECTED_PAGE}")
endif()
if(DEFINED SAME_AS)
  unset(STDIN)
  unset(NAME)
  unset(ARG)
  unset(REPORT)
  unset(ARGS)
  replay("${SAME_AS}" "${WORK}/other" OTHER)
  if(NOT RUN_OUT STREQUAL OTHER_OUT)
    message(FATAL_ERROR "the console lines differ from those of ${SAME_AS}\n--- ${INPUT}:\n${RUN_OUT}\n--- ${SAME_AS}:\n${OTHER_OUT}")
  endif()
  if(NOT RUN_SIGNAL STREQUAL OTHER_SIGNAL)
    message(FATAL_ERROR "the signal file holds \"${RUN_SIGNAL}\", after ${SAME_AS} \"${OTHER_SIGNAL}\"")
  endif()
endif()
