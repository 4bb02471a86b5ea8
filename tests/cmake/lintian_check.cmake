# cmake -DCPACK=... -DBUILD_DIR=... -DWORK=... -P lintian_check.cmake
#
# Builds the Debian package of the build in BUILD_DIR into WORK and runs
# lintian on it: any error or warning fails. Skipped (the test's skip
# expression matches) where lintian or dpkg-shlibdeps is not installed.

find_program(LINTIAN lintian)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT LINTIAN OR NOT DPKG_SHLIBDEPS)
  message("lintian check skipped: lintian or dpkg-dev is not installed")
  return()
endif()

file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB packages ${WORK}/*.deb)
if(NOT status EQUAL 0 OR NOT packages)
  message(FATAL_ERROR "cpack failed (status ${status}):\n${out}")
endif()

execute_process(
  COMMAND ${LINTIAN} --fail-on error,warning --display-info --no-tag-display-limit ${packages}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings in ${packages} (status ${status}):\n${out}${err}")
endif()
