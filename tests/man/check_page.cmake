# cmake -DGROFF=... -DPAGE=man/en/prepis.1 [-DREADME=README.md] -P check_page.cmake
#
# Fails when groff warns about the page, or (with README) when a message of
# the README's table is missing from the rendered page. The page is rendered
# on a line so long that no message is broken; hyphenation is off in the page
# itself.

execute_process(
  COMMAND ${GROFF} -k -man -Tutf8 -ww -z ${PAGE}
  RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${warnings}")
endif()

# -P-cbou: neither escape sequences nor overstriking, so bold and italic
# come out as plain text.
execute_process(
  COMMAND ${GROFF} -k -man -Tutf8 -rLL=1000n -P-cbou ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${errors}")
endif()
string(REGEX REPLACE "[ \t]+" " " rendered "${rendered}")
if(NOT README)
  return()
endif()

# The README's message table: | situation | `message` | exit |
file(STRINGS ${README} lines ENCODING UTF-8)
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| [^|]+ \\| `([^`]+)`")
    set(msg "${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    string(FIND "${rendered}" "${msg}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${PAGE} lacks the message: ${msg}")
    endif()
  endif()
endforeach()
if(count LESS 9)
  message(FATAL_ERROR "only ${count} messages found in ${README}")
endif()
