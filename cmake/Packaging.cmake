# The Debian package: `cpack -G DEB` in a build folder packs what `cmake --install` puts in place,
# under /usr, into varnel_<version>_<architecture>.deb.

# Debian's copyright file: what the program is, who holds its copyright, and the licence.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
file(CONFIGURE OUTPUT copyright @ONLY CONTENT "${PROJECT_NAME}: ${PROJECT_DESCRIPTION}.

@license@")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnel)

set(VARNEL_MAINTAINER "The Varnel developers <varnel@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

# The changelog of a package that is its own upstream, compressed as Debian keeps it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in package/changelog @ONLY)
varnel_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/package/changelog ${CMAKE_INSTALL_DATADIR}/doc/varnel)

if(NOT VARNEL_SANITIZE)
  # The commands are linked statically on purpose: see cli/CMakeLists.txt and docs/benchmarks.md.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package/lintian-overrides
       "# Linked statically on purpose: a small file then converts in about the time of a static\n"
       "# C program that merely rewrites it durably (0.96 to 1.06 times); linked dynamically it\n"
       "# took 1.5 times as long, loading the shared C++ run time costing more than converting.\n"
       "varnel: statically-linked-binary [usr/bin/cat2fxi]\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME varnel)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "Varnel rewrites a Casio graphic calculator program, saved as a text file,
in place from the symbol codes of the FA-122 editor (CAT text) to those of
FX-Interface (FXI text) or back, so that a program copied out of one editor
can be pasted into the other.

The package holds the program varnel, a window with a button for each
direction, and the commands cat2fxi and fxi2cat for scripts and batch work.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARNEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends: the packages of the shared libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VARNEL_GUI)
  # What dpkg-shlibdeps cannot see: the plugin that draws the program icon, and the libraries of
  # the event sounds, which the program loads at its first sound (GIO is in libglib2.0-0).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libcanberra0, libglib2.0-0")
  # The sounds themselves: the freedesktop sound theme.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS sound-theme-freedesktop)
endif()
include(CPack)
