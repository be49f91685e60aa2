# How a Windows program tells that TDLib's library or the Visual C++ runtime it needs is
# missing, under Wine, each case in a fresh folder holding a copy of the program:
#   cmake -DEMULATOR=wine_run -DPROGRAM=signal-reader.exe -DTDJSON=tdjson.dll -DWORK=dir -P tdjson_library_test.cmake
# Wine's built-in runtime would hide a missing one: the runtime's DLLs are switched off instead.
cmake_minimum_required(VERSION 3.22)
get_filename_component(program_name "${PROGRAM}" NAME)

# Runs the copy of the program in WORK/case with the environment `ARGN`; checks its status and
# that standard error matches `expected_err`.
function(check case with_tdjson expected_err)
  set(dir "${WORK}/${case}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${PROGRAM}" "${dir}/${program_name}")
  if(with_tdjson)
    file(COPY_FILE "${TDJSON}" "${dir}/tdjson.dll")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TELEGRAM_API_ID --unset=TELEGRAM_API_HASH --unset=TELEGRAM_PROXY
                          ${ARGN} ${EMULATOR} "${dir}/${program_name}"
                  WORKING_DIRECTORY "${dir}" INPUT_FILE /dev/null
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 1 OR NOT err MATCHES "${expected_err}")
    message(SEND_ERROR "${case}: expected status 1 and standard error matching\n  ${expected_err}\n"
                       "got status ${status}, standard output:\n${out}\nstandard error:\n${err}")
  endif()
endfunction()

string(REPLACE "." "\\." escaped_name "${program_name}")
check(no_tdjson OFF
      "^TDLib's library \"[^\"\n]*[\\/]tdjson\\.dll\" is missing: put tdjson\\.dll from the package beside ${escaped_name}\n$")
check(no_runtime ON
      "^Microsoft's Visual C\\+\\+ runtime, which tdjson\\.dll needs, is missing \\(not found: vcruntime140\\.dll, vcruntime140_1\\.dll, msvcp140\\.dll\\): install the Microsoft Visual C\\+\\+ 2015-2022 Redistributable \\(x64\\), vc_redist\\.x64\\.exe from Microsoft's website\n$"
      WINEDLLOVERRIDES=vcruntime140,vcruntime140_1,msvcp140=d)
check(no_msvcp ON "^Microsoft's Visual C\\+\\+ runtime, which tdjson\\.dll needs, is missing \\(not found: msvcp140\\.dll\\): "
      WINEDLLOVERRIDES=msvcp140=d)
# Both there: the library loads, and the start goes on to the credentials.
check(loaded ON "TELEGRAM_API_ID is not set")
