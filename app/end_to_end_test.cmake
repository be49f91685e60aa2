# End to end: the real signal-reader with the real TDLib, in a fresh directory, with no way to
# reach Telegram (as in CI). Run by CTest as
#   cmake -DREADER=<program> -DCASE=<offline_start|bad_credentials|settings_file|empty_input|own_folder|slot_rules> -DWORK_DIR=<dir> -P end_to_end_test.cmake
# and -DEMULATOR=<what runs the program when it was cross-built (Wine)>, empty for none;
# -DTDLIB=<a libtdjson> -DTDLIB_NEEDED=<the library name the program needs> to run it on another
# TDLib release than the one it was linked with (found first through the loader's path; the
# program must carry a RUNPATH, which the loader's path overrides), proved by the loader's record.
# Where the caller already gave it a network namespace with only loopback (TEST_NETWORK_NAMESPACE
# set, as for Wine, whose sockets are made in a wineserver started inside it), none is made here.
cmake_minimum_required(VERSION 3.22)

# Well formed but made up: TDLib takes it without asking the service.
set(api_hash 0123456789abcdef0123456789abcdef)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
set(console_input ${WORK_DIR}/console-input.txt)
file(WRITE ${console_input} "")

# A copy of the reader in `folder`, with TDLib's DLL beside it where it was cross-built; sets
# READER in the caller to the copy.
function(copy_reader_into folder)
  get_filename_component(name ${READER} NAME)
  get_filename_component(built_in ${READER} DIRECTORY)
  file(COPY_FILE ${READER} ${folder}/${name})
  if(EMULATOR AND NOT EXISTS ${folder}/tdjson.dll)
    file(COPY_FILE ${built_in}/tdjson.dll ${folder}/tdjson.dll)
  endif()
  set(READER ${folder}/${name} PARENT_SCOPE)
endfunction()

# On Windows the reader works in the folder that holds it, wherever it was started: under the
# emulator a copy of it is run in the case's folder.
if(EMULATOR)
  copy_reader_into(${WORK_DIR}/run)
endif()

# Where the system can give the reader a network namespace of its own (Linux, as root), it runs
# there with no network at all, so that the test never sends a packet towards Telegram.
set(isolate)
find_program(UNSHARE unshare)
if(UNSHARE AND NOT DEFINED ENV{TEST_NETWORK_NAMESPACE})
  execute_process(COMMAND ${UNSHARE} --net true RESULT_VARIABLE unshare_status OUTPUT_QUIET ERROR_QUIET)
  if(unshare_status EQUAL 0)
    set(isolate ${UNSHARE} --net --)
  endif()
endif()

# Another TDLib: a link of the needed name in a folder that the loader searches first; the
# loader notes in WORK_DIR/loader.* which file it took.
set(tdlib_settings)
if(DEFINED TDLIB)
  file(MAKE_DIRECTORY ${WORK_DIR}/tdlib)
  file(CREATE_LINK ${TDLIB} ${WORK_DIR}/tdlib/${TDLIB_NEEDED} SYMBOLIC)
  set(tdlib_settings LD_LIBRARY_PATH=${WORK_DIR}/tdlib LD_DEBUG=libs LD_DEBUG_OUTPUT=${WORK_DIR}/loader)
endif()

# Runs the reader in WORK_DIR/run with the given environment settings (NAME=VALUE); sets
# out, err, status and seconds in the caller.
function(run_reader)
  string(TIMESTAMP started "%s")
  execute_process(
    COMMAND ${isolate} ${CMAKE_COMMAND} -E env --unset=TELEGRAM_API_ID --unset=TELEGRAM_API_HASH --unset=TELEGRAM_PROXY --unset=SIGNAL_FILES_DIR --unset=CHANNELS --unset=CHANNEL_ID --unset=CHANNEL_NAME --unset=SIGNAL_FILE_HANDOFF --unset=SIGNAL_MAX_AGE --unset=SYMBOL_MAP --unset=SYMBOL_PREFIX --unset=SYMBOL_SUFFIX --unset=SYMBOLS_ALLOWED --unset=SYMBOLS_BLOCKED --unset=IGNORE_WORDS ${tdlib_settings} ${ARGN} ${EMULATOR} ${READER}
    WORKING_DIRECTORY ${WORK_DIR}/run
    INPUT_FILE ${console_input}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 75)
  string(TIMESTAMP ended "%s")
  math(EXPR elapsed "${ended} - ${started}")
  set(out "${output}" PARENT_SCOPE)
  set(err "${errors}" PARENT_SCOPE)
  set(status "${result}" PARENT_SCOPE)
  set(seconds "${elapsed}" PARENT_SCOPE)
endfunction()

function(fail what)
  message(FATAL_ERROR "${what}\n--- status: ${status}\n--- stdout:\n${out}\n--- stderr:\n${err}")
endfunction()

function(expect_no_hash secret)
  string(FIND "${out}${err}" "${secret}" at)
  if(NOT at EQUAL -1)
    fail("the api_hash appears in the output")
  endif()
endfunction()

# The reader ran on TDLIB: the loader's record of the program names the file it initialised.
function(expect_tdlib_used)
  if(NOT DEFINED TDLIB)
    return()
  endif()
  file(GLOB records ${WORK_DIR}/loader.*)
  set(loaded)
  foreach(record IN LISTS records)
    file(STRINGS ${record} lines REGEX "calling init: .*libtdjson")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^.*calling init: " "" loaded "${line}")
    endforeach()
  endforeach()
  if(loaded STREQUAL "")
    fail("the loader's record (${WORK_DIR}/loader.*) names no libtdjson")
  endif()
  file(REAL_PATH ${loaded} loaded_file)
  file(REAL_PATH ${TDLIB} wanted_file)
  if(NOT loaded_file STREQUAL wanted_file)
    fail("the reader ran on ${loaded_file}, not on ${wanted_file}")
  endif()
  message(STATUS "the reader ran on ${loaded_file}")
endfunction()

function(expect_failure_status)
  if(NOT status MATCHES "^[0-9]+$" OR status EQUAL 0)
    fail("expected a non-zero exit status")
  endif()
endfunction()

# Ended on its settings, before anything else: status 1, `expected` on stderr, nothing printed.
# `case` (with its ": ") names the variant in a failure.
function(expect_settings_refused case expected)
  if(NOT status EQUAL 1)
    fail("${case}expected exit status 1 (the settings refused)")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    fail("${case}stderr does not say '${expected}'")
  endif()
  if(NOT out STREQUAL "")
    fail("${case}something was printed before the settings were checked")
  endif()
endfunction()

if(CASE STREQUAL "offline_start")
  file(WRITE ${WORK_DIR}/run/account.txt "+4915112345678\n")
  run_reader(TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=${api_hash})
  if(NOT status EQUAL 1)
    fail("expected exit status 1 (Telegram unreachable at start-up)")
  endif()
  string(FIND "${out}" "Connecting with account number: +4915112345678\n" at)
  if(NOT at EQUAL 0)
    fail("stdout does not begin with the account number")
  endif()
  string(FIND "${out}" "Connection error, trying to reconnect..." at)
  if(NOT at EQUAL -1)
    fail("a failure of the first start is not retried")
  endif()
  # The line the guides tell traders to look for.
  string(FIND "${err}" "Telegram could not be reached within 30 seconds (" at)
  if(at EQUAL -1)
    fail("stderr does not say that Telegram could not be reached within 30 seconds")
  endif()
  if(seconds GREATER 60)
    fail("took ${seconds} seconds")
  endif()
  expect_no_hash(${api_hash})
  expect_tdlib_used()
  if(NOT IS_DIRECTORY ${WORK_DIR}/run/Telegram)
    fail("the session directory Telegram was not created")
  endif()
  # Under Wine the folder's ACL makes it private, which these bits do not show.
  if(UNIX AND NOT EMULATOR)
    execute_process(COMMAND stat -c %a ${WORK_DIR}/run/Telegram OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode STREQUAL "700")
      fail("the session directory has mode ${mode}, expected 700")
    endif()
  endif()
  file(READ ${WORK_DIR}/run/account.txt account)
  if(NOT account STREQUAL "+4915112345678\n")
    fail("account.txt was changed")
  endif()
  message(STATUS "offline start ended with status ${status} after ${seconds} s")

elseif(CASE STREQUAL "bad_credentials")
  set(malformed_hash 0123456789ABCDEF0123456789ABCDEF)
  set(variants
    "nothing set|TELEGRAM_API_ID is not set"
    "id malformed|TELEGRAM_API_ID is malformed|TELEGRAM_API_ID=12ab|TELEGRAM_API_HASH=${api_hash}"
    "hash missing|TELEGRAM_API_HASH is not set|TELEGRAM_API_ID=94575"
    "hash malformed|TELEGRAM_API_HASH is malformed|TELEGRAM_API_ID=94575|TELEGRAM_API_HASH=${malformed_hash}")
  foreach(variant IN LISTS variants)
    string(REPLACE "|" ";" parts "${variant}")
    list(POP_FRONT parts name expected)
    run_reader(${parts})
    expect_failure_status()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      fail("${name}: stderr does not say '${expected}'")
    endif()
    if(NOT out STREQUAL "")
      fail("${name}: something was printed before the credentials were checked")
    endif()
    expect_no_hash(${api_hash})
    expect_no_hash(${malformed_hash})
    if(EXISTS ${WORK_DIR}/run/Telegram OR EXISTS ${WORK_DIR}/run/account.txt)
      fail("${name}: files were created")
    endif()
  endforeach()

elseif(CASE STREQUAL "settings_file")
  # The settings come from signal-reader.env in the working folder (CR LF and a byte-order mark,
  # as Notepad writes it), the environment first; each variant ends before any question, with
  # its line on stderr and status 1, and creates nothing.
  string(ASCII 239 187 191 bom)
  set(file_credentials "${bom}# the reader's settings\r\nTELEGRAM_API_ID=94575\r\nTELEGRAM_API_HASH='${api_hash}'\r\n")
  set(variants
    "a bad line|TELEGRAM_API_ID=94575\nTELEGRAM_API_HASH ${api_hash}\n|signal-reader.env, line 2: expected KEY=value (a name of letters, digits and _, then = with no space around it, then the value)"
    "the credentials from the file|${file_credentials}TELEGRAM_PROXY=socks5://127.0.0.1:99999\r\n|TELEGRAM_PROXY is malformed: the port of the address is no number from 1 to 65535"
    "the environment first|${file_credentials}|TELEGRAM_API_ID is malformed|TELEGRAM_API_ID=12ab"
    "a missing folder for the signal files|${file_credentials}SIGNAL_FILES_DIR=MQL4/Files\r\n|SIGNAL_FILES_DIR: \"MQL4/Files\" does not exist"
    "a bad channel in the file|${file_credentials}CHANNELS='1385294675=Kestrave VIP<semicolon>8='\r\n|CHANNELS entry 2 '8=' has an empty name"
    "both forms of the channels, one in the environment|${file_credentials}CHANNELS='7=Gold'\r\n|both CHANNELS and CHANNEL_ID/CHANNEL_NAME are set|CHANNEL_ID=8"
    "a hand-over with a unit|${file_credentials}SIGNAL_FILE_HANDOFF=30s\r\n|SIGNAL_FILE_HANDOFF '30s' is malformed; expected a whole number of seconds from 1 to 3600"
    "a largest age below a minute|${file_credentials}SIGNAL_MAX_AGE=30\r\n|SIGNAL_MAX_AGE '30' is out of range; expected a whole number of seconds from 60 to 604800"
    "a slot's own key in the file for a slot there is not|${file_credentials}SYMBOL_SUFFIX_2=m\r\n|SYMBOL_SUFFIX_2 names no slot"
    "a slot's own key in the environment for a slot there is not|${file_credentials}|SYMBOLS_BLOCKED_0 names no slot|SYMBOLS_BLOCKED_0=US30"
    "a bad map|${file_credentials}SYMBOL_MAP='XAUUSD=GOLD<semicolon>GOLD'\r\n|SYMBOL_MAP entry 2 'GOLD' has no '='"
    "another program's variable|${file_credentials}JAVA_OPTS=\"-Xmx1g\"\r\n|signal-reader.env, line 4 (JAVA_OPTS): no setting has this name"
    "a misspelt setting|${file_credentials}SYMBOL_BLOCKED=US30\r\n|signal-reader.env, line 4 (SYMBOL_BLOCKED): no setting has this name")
  # Windows keeps no empty variable: there an empty one is unset. cmake -E env unsets one too, so
  # env sets it.
  if(NOT EMULATOR)
    list(APPEND variants
      "an empty variable before the file's value|${file_credentials}|TELEGRAM_API_ID is set but empty in the environment, which comes before its value in signal-reader.env in ${WORK_DIR}/run|env|TELEGRAM_API_ID=")
  endif()
  foreach(variant IN LISTS variants)
    string(REPLACE "|" ";" parts "${variant}")
    list(POP_FRONT parts name text expected)
    # The file's own ";" could not stand in the list above.
    string(REPLACE "<semicolon>" ";" text "${text}")
    file(WRITE ${WORK_DIR}/run/signal-reader.env "${text}")
    run_reader(${parts})
    expect_settings_refused("${name}: " "${expected}")
    expect_no_hash(${api_hash})
    if(EXISTS ${WORK_DIR}/run/Telegram OR EXISTS ${WORK_DIR}/run/account.txt)
      fail("${name}: files were created")
    endif()
  endforeach()

elseif(CASE STREQUAL "empty_input")
  # As under a service manager: no account.txt yet and nothing on standard input.
  run_reader(TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=${api_hash})
  if(NOT status EQUAL 3)
    fail("the phone prompt met an ended input; expected exit status 3 (a person must log in)")
  endif()
  if(NOT out STREQUAL "Enter the phone number of telegram account (with prefix +): ")
    fail("stdout holds more than the prompt")
  endif()
  string(FIND "${err}" "run the reader once in a terminal or console window" at)
  if(at EQUAL -1)
    fail("stderr does not say how to log in")
  endif()
  if(EXISTS ${WORK_DIR}/run/account.txt)
    fail("account.txt was written without an answer")
  endif()

elseif(CASE STREQUAL "slot_rules")
  # A slot's own rules, from the file and from the environment, are said on stderr before
  # anything else happens, in one line for the slot; standard output is as without them.
  file(WRITE ${WORK_DIR}/run/signal-reader.env "SYMBOL_SUFFIX_1=m\n")
  run_reader(TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=${api_hash} SYMBOLS_BLOCKED=US30)
  if(NOT status EQUAL 3)
    fail("the phone prompt met an ended input; expected exit status 3 (a person must log in)")
  endif()
  if(NOT out STREQUAL "Enter the phone number of telegram account (with prefix +): ")
    fail("stdout holds more than the prompt")
  endif()
  string(FIND "${err}" "INFO:app:slot 1 (Kestrave VIP): suffix \"m\", none of US30\n" at)
  if(NOT at EQUAL 0)
    fail("stderr does not begin with the slot's rules")
  endif()

elseif(CASE STREQUAL "own_folder")
  # Started from another folder than the one that holds it (a shortcut, the Startup folder, a
  # task without "Start in"): on Windows the reader works in its own folder and reads the
  # settings file there; elsewhere it works where it was started. Each folder's file has a bad
  # line of its own, and the line named tells which file was read.
  file(MAKE_DIRECTORY ${WORK_DIR}/program)
  copy_reader_into(${WORK_DIR}/program)
  file(WRITE ${WORK_DIR}/program/signal-reader.env "TELEGRAM_API_ID=94575\nTELEGRAM_API_HASH ${api_hash}\n")
  file(WRITE ${WORK_DIR}/run/signal-reader.env "TELEGRAM_API_ID 94575\n")
  run_reader()
  if(EMULATOR)
    set(expected "signal-reader.env, line 2: expected KEY=value")
  else()
    set(expected "signal-reader.env, line 1: expected KEY=value")
  endif()
  # Another line named: the settings file of the wrong folder was read.
  expect_settings_refused("" "${expected}")
  foreach(folder IN ITEMS run program)
    file(GLOB made LIST_DIRECTORIES true RELATIVE ${WORK_DIR}/${folder} ${WORK_DIR}/${folder}/*)
    list(REMOVE_ITEM made signal-reader.env signal-reader signal-reader.exe tdjson.dll)
    if(made)
      fail("files were created in ${folder}: ${made}")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
