# The channel settings end to end: run by CTest as
#   cmake -DSOURCE=<checkout> -DWORK=<dir> -DGENERATOR=<generator> -P channel_slots_test.cmake
# A ";" inside one -D argument is written "|" here, so that it stays in that argument.
# Each case configures cmake/channel_slots_project with the trader's settings and checks either
# the slots the built program prints or the configure step's refusal.
cmake_minimum_required(VERSION 3.22)
set(project ${SOURCE}/cmake/channel_slots_project)
file(REMOVE_RECURSE ${WORK})

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

# Configures build folder `dir` with the -D arguments that follow; sets `status` and `log`.
function(configure dir)
  set(arguments)
  foreach(argument IN LISTS ARGN)
    string(REPLACE "|" "\\;" argument "${argument}")
    list(APPEND arguments "${argument}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${WORK}/${dir} -G ${GENERATOR} ${arguments}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(status ${result} PARENT_SCOPE)
  set(log "${output}${errors}" PARENT_SCOPE)
endfunction()

# Configures, builds and runs; the printed slots must be `expected`.
function(expect_slots dir expected)
  configure(${dir} ${ARGN})
  if(NOT status EQUAL 0)
    fail("${dir}: configure failed:\n${log}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${dir} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("${dir}: the settings do not compile:\n${output}")
  endif()
  execute_process(COMMAND ${WORK}/${dir}/print_slots OUTPUT_VARIABLE printed)
  if(NOT printed STREQUAL expected)
    fail("${dir}: expected slots\n${expected}\ngot\n${printed}")
  endif()
endfunction()

# The configure step must stop, with `message` in its output.
function(expect_refusal dir message)
  configure(${dir} ${ARGN})
  if(status EQUAL 0)
    fail("${dir}: configure accepted what it must refuse")
  endif()
  string(REGEX REPLACE "[ \n]+" " " flowed "${log}")  # CMake folds long messages
  string(FIND "${flowed}" "${message}" at)
  if(at EQUAL -1)
    fail("${dir}: expected the message \"${message}\", got:\n${log}")
  endif()
endfunction()

# Nothing given: the built-in channel in slot 1; one id and name: slot 1 alone, as before.
expect_slots(default "1 1385294675 CHANNEL_01.txt Kestrave VIP\nfirst 1385294675 Kestrave VIP CHANNEL_01.txt\n")
expect_slots(single "1 42 CHANNEL_01.txt My \"Signals\"\nfirst 42 My \"Signals\" CHANNEL_01.txt\n"
             -DCHANNEL_ID=42 "-DCHANNEL_NAME=My \"Signals\"")

# Several, in the order given; a name may hold "=" and a backslash; slot 10 has two digits.
expect_slots(list "1 7 CHANNEL_01.txt A=B\n2 8 CHANNEL_02.txt Gold \\ Room\nfirst 7 A=B CHANNEL_01.txt\n"
             "-DCHANNELS=7=A=B|8=Gold \\ Room")
set(ten "")
set(expected "")
foreach(n RANGE 1 10)
  list(APPEND ten "${n}=Room ${n}")
  if(n LESS 10)
    string(APPEND expected "${n} ${n} CHANNEL_0${n}.txt Room ${n}\n")
  else()
    string(APPEND expected "${n} ${n} CHANNEL_${n}.txt Room ${n}\n")
  endif()
endforeach()
string(JOIN "|" ten ${ten})
expect_slots(ten "${expected}first 1 Room 1 CHANNEL_01.txt\n" "-DCHANNELS=${ten}")

# What is refused, naming the entry.
expect_refusal(no_equals "CHANNELS entry 2 'Gold Room' has no '='" "-DCHANNELS=1=A|Gold Room")
expect_refusal(bad_id "CHANNELS entry 1 '-1001385294675=VIP': the id must be a positive whole number" "-DCHANNELS=-1001385294675=VIP")
expect_refusal(empty_name "CHANNELS entry 2 '8=' has an empty name" "-DCHANNELS=7=A|8=")
expect_refusal(repeated "CHANNELS entry 2 '7=B' repeats the id 7" "-DCHANNELS=7=A|7=B")
set(hundred "")
foreach(n RANGE 1 100)
  list(APPEND hundred "${n}=R")
endforeach()
string(JOIN "|" hundred ${hundred})
expect_refusal(too_many "CHANNELS names 100 channels; at most 99" "-DCHANNELS=${hundred}")
expect_refusal(bad_single "CHANNEL_ID must be a positive whole number" -DCHANNEL_ID=abc)
expect_refusal(both "Both CHANNELS and CHANNEL_ID/CHANNEL_NAME are given" "-DCHANNELS=7=A" -DCHANNEL_ID=8)

# The cache keeps one form only: setting one clears the other, so no old value wins silently.
expect_slots(cache "1 7 CHANNEL_01.txt A\n2 8 CHANNEL_02.txt B\nfirst 7 A CHANNEL_01.txt\n" "-DCHANNELS=7=A|8=B")
expect_slots(cache "1 9 CHANNEL_01.txt Nine\nfirst 9 Nine CHANNEL_01.txt\n" -DCHANNEL_ID=9 -DCHANNEL_NAME=Nine)
expect_slots(cache "1 9 CHANNEL_01.txt Nine\nfirst 9 Nine CHANNEL_01.txt\n")
expect_slots(cache "1 5 CHANNEL_01.txt E\nfirst 5 E CHANNEL_01.txt\n" "-DCHANNELS=5=E")
expect_slots(cache "1 5 CHANNEL_01.txt E\nfirst 5 E CHANNEL_01.txt\n")
