# Installation and the Debian package. Kept apart from the build rules in
# CMakeLists.txt, which only includes this file.
#
#   cmake --install build [--prefix DIR]   bin/, share/man/, share/prepis/rules/,
#                                          share/doc/prepis/
#   cmake --build build --target package   prepis_VERSION_ARCH.deb (needs dpkg)

include(GNUInstallDirs)

install(TARGETS prepis prepis-radky prepis-davka prepis-kontrola RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The rule sets, as they are in the source tree.
install(DIRECTORY rules/ DESTINATION ${CMAKE_INSTALL_DATADIR}/prepis/rules
        FILES_MATCHING PATTERN "*.pravidla")

# The licence, in the machine-readable form Debian reads (also for a source
# install: one file in share/doc/prepis/), made from LICENSE so that the text
# stands in one place. Debian calls the MIT licence "Expat".
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" prepis_license)
string(REGEX REPLACE "\n+$" "" prepis_license "${prepis_license}")
string(REGEX REPLACE "\n\n" "\n.\n" prepis_license "${prepis_license}")
string(REGEX REPLACE "\n" "\n " prepis_license "${prepis_license}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: prepis

Files: *
Copyright: 2026 the prepis authors
License: Expat
 ${prepis_license}
")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installs SOURCE (relative to the source tree) into DESTINATION, compressed
# as Debian expects when gzip is there; -n keeps the result free of
# timestamps. The compressed files are made by the target prepis_compressed.
find_program(PREPIS_GZIP gzip)
set(prepis_compressed)
function(prepis_install_compressed source destination)
  if(NOT PREPIS_GZIP)
    install(FILES "${source}" DESTINATION ${destination})
    return()
  endif()
  set(staged "${CMAKE_CURRENT_BINARY_DIR}/compressed/${source}")
  add_custom_command(
    OUTPUT "${staged}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_SOURCE_DIR}/${source}" "${staged}"
    COMMAND ${PREPIS_GZIP} -9 -n -f "${staged}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}"
    COMMENT "Compressing ${source}"
    VERBATIM)
  install(FILES "${staged}.gz" DESTINATION ${destination})
  set(prepis_compressed ${prepis_compressed} "${staged}.gz" PARENT_SCOPE)
endfunction()

# The package's history in Debian's changelog format (a native package:
# changelog.gz).
prepis_install_compressed(packaging/changelog ${CMAKE_INSTALL_DOCDIR})

# Manual pages: English ones in man1, Czech ones in cs/man1, so that "man
# prepis" follows the locale (man-db looks in cs/ for a Czech locale first).
foreach(program prepis prepis-radky prepis-davka prepis-kontrola)
  prepis_install_compressed(man/en/${program}.1 ${CMAKE_INSTALL_MANDIR}/man1)
  prepis_install_compressed(man/cs/${program}.1 ${CMAKE_INSTALL_MANDIR}/cs/man1)
endforeach()
if(prepis_compressed)
  add_custom_target(prepis_compressed ALL DEPENDS ${prepis_compressed})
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
regular-expression substitutions kept in a plain rules file. prepis-radky
does the same with the lines kept, prepis-davka rewrites many documents at
once with rules compiled once, and prepis-kontrola checks rules files for
mistakes and previews them on a document. Rule sets for Czech
typography, dates and numbers, and HTML to plain text come with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories 0755 and files 0644 whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
