# A build given the channels as it once took them: run by CTest as
#   cmake -DSOURCE=<checkout> -DWORK=<dir> -DGENERATOR=<generator> -P build_settings_test.cmake
# Configuring says in one line where the channels are set now, once, and keeps nothing of them.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK})

function(configure)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/cmake/build_settings_project -B ${WORK} -G ${GENERATOR} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${output}${errors}")
  endif()
  set(log "${errors}" PARENT_SCOPE)
endfunction()

set(line "CHANNEL_ID and CHANNEL_NAME: the channels are no build setting any more; set them in signal-reader.env or the environment, where signal-reader, signal-chats and signal-replay read them at their start\n")
configure(-DCHANNEL_ID=42 "-DCHANNEL_NAME=Gold Room")
if(NOT log STREQUAL line)
  message(FATAL_ERROR "expected the one line\n${line}got\n${log}")
endif()
configure()
if(NOT log STREQUAL "")
  message(FATAL_ERROR "the line came again, or something else was said:\n${log}")
endif()
file(STRINGS ${WORK}/CMakeCache.txt kept REGEX "^CHANNEL")
if(kept)
  message(FATAL_ERROR "the cache still holds ${kept}")
endif()
configure("-DCHANNELS=7=A\\;8=B")
if(NOT log MATCHES "^CHANNELS: the channels are no build setting any more")
  message(FATAL_ERROR "CHANNELS given: expected its line, got\n${log}")
endif()
