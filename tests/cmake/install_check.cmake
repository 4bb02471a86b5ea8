# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -P install_check.cmake
#
# Installs the build into a fresh PREFIX and checks the layout: the programs,
# their manual pages in English and Czech (compressed or not), the rule sets identical to the
# source, and that the installed program runs an installed rule set.

file(REMOVE_RECURSE ${PREFIX})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

function(expect_one_of)
  foreach(path IN LISTS ARGN)
    if(EXISTS ${PREFIX}/${path})
      return()
    endif()
  endforeach()
  message(SEND_ERROR "not installed: ${ARGN}")
endfunction()

foreach(program prepis prepis-radky prepis-davka prepis-kontrola)
  expect_one_of(bin/${program})
  # English pages in man1, Czech ones in cs/man1: man follows the locale.
  expect_one_of(share/man/man1/${program}.1.gz share/man/man1/${program}.1)
  expect_one_of(share/man/cs/man1/${program}.1.gz share/man/cs/man1/${program}.1)
endforeach()

# The licence goes with every install.
expect_one_of(share/doc/prepis/copyright)
file(READ ${PREFIX}/share/doc/prepis/copyright copyright)
if(NOT copyright MATCHES "License: Expat\n" OR NOT copyright MATCHES "\n Permission is hereby granted")
  message(SEND_ERROR "share/doc/prepis/copyright does not hold the licence")
endif()

file(GLOB rule_sets RELATIVE ${SOURCE_DIR}/rules ${SOURCE_DIR}/rules/*.pravidla)
if(NOT rule_sets)
  message(FATAL_ERROR "no rule sets in ${SOURCE_DIR}/rules")
endif()
foreach(set IN LISTS rule_sets)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files
            ${SOURCE_DIR}/rules/${set} ${PREFIX}/share/prepis/rules/${set}
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(SEND_ERROR "installed rule set differs or is missing: ${set}")
  endif()
endforeach()

file(WRITE ${PREFIX}/vstup.txt "jde k vodě\r\n")
execute_process(
  COMMAND ${PREFIX}/bin/prepis ${PREFIX}/vstup.txt ${PREFIX}/vystup.txt
          ${PREFIX}/share/prepis/rules/typografie.pravidla
  RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${PREFIX}/vystup.txt written HEX)
# "jde k" U+00A0 "vodě"
if(NOT status EQUAL 0 OR NOT written STREQUAL "6a6465206bc2a0766f64c49b")
  message(SEND_ERROR "installed prepis gave status ${status}, output ${written}, ${err}")
endif()
