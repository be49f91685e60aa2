# Makes the review page of a hostile export and opens it in headless Chromium, then reads the DOM
# as it stands after the page's script ran:
#   cmake -DREPLAY=signal-replay -DINPUT=hostile.json -DWORK=dir -P review_page_browser.cmake
# (EMULATOR: what runs signal-replay when it was cross-built, Wine; empty for none)
# The export's five posts hold markup and scripts; each must show as text and none may run. Two
# altered copies of the page check the Content-Security-Policy itself: markup slipped into the
# page runs nothing, and the page's script, changed by one character, no longer runs either.
# Without a headless Chromium the test is skipped (scripts/bootstrap.sh --test installs it).
cmake_minimum_required(VERSION 3.22)
find_program(CHROMIUM NAMES chromium-headless-shell chromium)
if(NOT CHROMIUM)
  message("SKIPPED: no headless Chromium (scripts/bootstrap.sh --test installs chromium-headless-shell)")
  return()
endif()

set(ENV{TZ} UTC0)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${INPUT}" "${WORK}/result.json")
execute_process(COMMAND ${EMULATOR} "${REPLAY}" --report review.html result.json WORKING_DIRECTORY "${WORK}"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "signal-replay ended with ${status}:\n${err}")
endif()

# Chromium's sandbox refuses to start as root.
set(options --headless --disable-gpu)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(uid STREQUAL "0")
  list(APPEND options --no-sandbox)
endif()

# Sets `out` to the DOM of `page` (a file in WORK) once its scripts ran.
function(dom_of page out)
  execute_process(COMMAND "${CHROMIUM}" ${options} --dump-dom "file://${WORK}/${page}"
                  OUTPUT_VARIABLE dom ERROR_VARIABLE log RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0 OR dom STREQUAL "")
    message(FATAL_ERROR "${CHROMIUM} could not show ${WORK}/${page} (${status}):\n${log}")
  endif()
  file(WRITE "${WORK}/${page}.dom" "${dom}")
  set(${out} "${dom}" PARENT_SCOPE)
endfunction()

function(expect_in dom what text)
  string(FIND "${dom}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the rendered page lacks\n  ${text}\n(the DOM is in ${WORK})")
  endif()
endfunction()

function(expect_not_in dom what text)
  string(FIND "${dom}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${what}: the rendered page holds\n  ${text}\n(the DOM is in ${WORK})")
  endif()
endfunction()

dom_of(review.html dom)

# One row per post, marked by what the reader did: two commands, a failure, twice nothing.
string(REGEX MATCHALL "<tr class=\"[cfn]\">" rows "${dom}")
string(REPLACE "<tr class=\"" "" rows "${rows}")
string(REPLACE "\">" "" rows "${rows}")
if(NOT rows STREQUAL "c;c;f;n;n")
  message(FATAL_ERROR "rows marked \"${rows}\", expected \"c;c;f;n;n\" (the DOM is in ${WORK})")
endif()
expect_in("${dom}" "the script ran (the filter shows)" "<nav id=\"show\">Show: ")
expect_in("${dom}" "the title" "<title>Replay of result.json</title>")

# Every hostile text as text, in the rows, in a failure's reason and in the chat's name.
expect_in("${dom}" "a post with a script" "EURUSD | BUY @ 1.0800 &lt;script&gt;document.title=\"pwned\"&lt;/script&gt;")
expect_in("${dom}" "a post breaking out of an attribute" "\"&gt;&lt;img src=x onerror=\"document.title='img'\"&gt; close")
expect_in("${dom}" "a post with markup" "&lt;b id=\"injected\"&gt;GOLD&lt;/b&gt; BUY now &amp; then")
expect_in("${dom}" "a failure's reason" "failed: line 1 holds \"BUY\" or \"SELL\" but no \"@\": &lt;B ID=\"INJECTED\"&gt;GOLD&lt;/B&gt; BUY NOW &amp; THEN")
expect_in("${dom}" "a post closing the table" "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;iframe src=\"https://example.com/\"&gt;&lt;/iframe&gt;")
expect_in("${dom}" "the chat's name" "Chat: \"Kestrave &lt;VIP&gt; &amp; \"friends\"\" (public_channel, id 1385294675)")
# ... and no element of theirs: the one script is the page's own.
foreach(element "<img" "<iframe" "<b id=\"injected\">")
  expect_not_in("${dom}" "an element from a post" "${element}")
endforeach()
string(REGEX MATCHALL "<script" scripts "${dom}")
list(LENGTH scripts count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${count} script elements in the rendered page, expected the page's own only")
endif()

# Markup slipped into the page past the escaping runs nothing.
file(READ "${WORK}/review.html" page)
string(REPLACE "<body>" "<body><script>document.title=\"ran\"</script><img src=\"x\" onerror=\"document.title='img'\">"
       injected "${page}")
file(WRITE "${WORK}/injected.html" "${injected}")
dom_of(injected.html dom)
expect_in("${dom}" "a script slipped in" "<title>Replay of result.json</title>")
expect_in("${dom}" "the page's own script beside it" "<nav id=\"show\">Show: ")

# The page's script runs by its hash alone: changed, it is refused.
string(REPLACE "\"use strict\";" "\"use strict\"; " altered "${page}")
if(altered STREQUAL page)
  message(FATAL_ERROR "the page's script has no \"use strict\"; to alter")
endif()
file(WRITE "${WORK}/altered.html" "${altered}")
dom_of(altered.html dom)
expect_in("${dom}" "a script whose hash does not match" "<nav id=\"show\" hidden=\"\">")
