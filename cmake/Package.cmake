# cpack -G DEB: one package with everything cmake --install puts in place, under /usr. Its
# dependencies are computed by dpkg-shlibdeps from the shared libraries the installed programs
# and libraries really load at start; the libraries the driver opens only when needed (libcurl
# for URLs) are not among them.
set(CPACK_PACKAGE_NAME zampdf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR zampdf)
set(CPACK_PACKAGE_CONTACT "zampdf maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF raster file driver for imaging applications")
set(CPACK_PACKAGE_DESCRIPTION
    "libzampdf.so reads and writes PDF documents as page-oriented raster image files for an
imaging toolkit, through ZamIFSetup and its 23-function table. The package holds the driver,
stand-ins of the toolkit's tag, localisation, LZW and RAM-disk libraries, the headers, a CMake
package and a pkg-config file for host developers, and zampdf, a command-line host that turns
images into PDF files.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries, which dpkg-shlibdeps finds beside the files that need them.
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "./usr/${CMAKE_INSTALL_LIBDIR}")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
