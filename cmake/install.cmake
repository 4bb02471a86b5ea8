# Installation and the Debian package. Kept apart from the build rules in
# CMakeLists.txt, which only includes this file.
#
#   cmake --install build [--prefix DIR]   bin/, share/man/, share/prepis/rules/
#   cmake --build build --target package   prepis_VERSION_ARCH.deb (needs dpkg)

include(GNUInstallDirs)

install(TARGETS prepis prepis-radky prepis-kontrola RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The rule sets, as they are in the source tree.
install(DIRECTORY rules/ DESTINATION ${CMAKE_INSTALL_DATADIR}/prepis/rules
        FILES_MATCHING PATTERN "*.pravidla")

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages: English ones in man1, Czech ones in cs/man1, so that "man
# prepis" follows the locale (man-db looks in cs/ for a Czech locale first).
# Compressed when gzip is there, as Debian expects; -n keeps the result free
# of timestamps.
find_program(PREPIS_GZIP gzip)
set(prepis_man_outputs)
foreach(lang en cs)
  if(lang STREQUAL "en")
    set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    set(man_dir ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
  endif()
  foreach(page prepis.1 prepis-radky.1 prepis-kontrola.1)
    set(source "${CMAKE_CURRENT_SOURCE_DIR}/man/${lang}/${page}")
    set(staged "${CMAKE_CURRENT_BINARY_DIR}/man/${lang}/${page}")
    if(PREPIS_GZIP)
      add_custom_command(
        OUTPUT "${staged}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${staged}"
        COMMAND ${PREPIS_GZIP} -9 -n -f "${staged}"
        DEPENDS "${source}"
        COMMENT "Compressing man/${lang}/${page}"
        VERBATIM)
      list(APPEND prepis_man_outputs "${staged}.gz")
      install(FILES "${staged}.gz" DESTINATION ${man_dir})
    else()
      install(FILES "${source}" DESTINATION ${man_dir})
    endif()
  endforeach()
endforeach()
if(prepis_man_outputs)
  add_custom_target(prepis_man ALL DEPENDS ${prepis_man_outputs})
endif()

# Debian package. dpkg-shlibdeps works out the libc6, libstdc++6 and
# libgcc-s1 versions the binary needs.
set(PREPIS_PACKAGE_CONTACT "prepis developers <prepis@example.org>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_NAME prepis)
set(CPACK_PACKAGE_VENDOR "prepis")
set(CPACK_PACKAGE_CONTACT "${PREPIS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rewrite a text document with a list of regular-expression substitutions")
set(CPACK_PACKAGE_DESCRIPTION
    "prepis reads a document, joins its lines and applies an ordered list of
regular-expression substitutions kept in a plain rules file. Rule sets for
Czech typography, dates and numbers, and HTML to plain text come with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
