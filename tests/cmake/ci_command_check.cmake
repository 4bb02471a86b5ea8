# cmake -DREADME=README.md -DCI=.ci/run -P ci_command_check.cmake
#
# Fails unless .ci/run runs the README's test command word for word: the
# README's fenced line that runs ctest on build/ must stand in .ci/run.
file(STRINGS ${README} readme_lines ENCODING UTF-8)
set(command "")
foreach(line IN LISTS readme_lines)
  if(line MATCHES "^cmake .*ctest --test-dir build ")
    set(command "${line}")
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "no test command (cmake ... ctest --test-dir build ...) in ${README}")
endif()
file(READ ${CI} ci)
string(FIND "${ci}" "${command}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${CI} does not run the README's test command:\n${command}")
endif()
