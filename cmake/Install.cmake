# Installation: the driver with its version and soname, the stand-ins of the host's libraries
# beside it (the driver looks next to its own file first), the public headers, the command-line
# host with a run path that leads to the library folder, its manual page and bash completion,
# a CMake package (zampdf::zampdf, zampdf::zamtiffn) and a pkg-config file; and a Debian
# package through CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/RunPath.cmake)

set(ZAMPDF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zampdf)

# libzampdf.so.7.5.48, its soname libzampdf.so.7 and the link name libzampdf.so.
set_target_properties(zampdf PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# Every library sits in the one library folder and finds its neighbours there; the program finds
# them from its own folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZAMPDF_PROGRAM_RUN_PATH "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  zampdf_run_path(ZAMPDF_PROGRAM_RUN_PATH "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
endif()
set(ZAMPDF_INSTALLED_LIBRARIES zampdf)
foreach(library zamtiffn zamlocn zamlzwn zamramn)
  if(TARGET ${library})
    list(APPEND ZAMPDF_INSTALLED_LIBRARIES ${library})
  endif()
endforeach()
set_target_properties(${ZAMPDF_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(zampdf_cli PROPERTIES INSTALL_RPATH "${ZAMPDF_PROGRAM_RUN_PATH}")
# Where the build tree has the installed layout (the libraries in one folder, the program in bin
# beside lib), its files carry the installed run path as built. Otherwise installing edits the
# run path in place, and CMake pads the built one for that with empty entries, which the dynamic
# loader reads as the current folder.
set_target_properties(${ZAMPDF_INSTALLED_LIBRARIES} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
file(RELATIVE_PATH ZAMPDF_BUILD_PROGRAM_TO_LIBRARIES "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
if(ZAMPDF_PROGRAM_RUN_PATH STREQUAL "$ORIGIN/${ZAMPDF_BUILD_PROGRAM_TO_LIBRARIES}")
  set_target_properties(zampdf_cli PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endif()

# What a host project compiles and links against.
target_include_directories(zampdf INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(zampdf INTERFACE zamtiffn)
add_library(zampdf::zampdf ALIAS zampdf)
add_library(zampdf::zamtiffn ALIAS zamtiffn)
set_target_properties(zampdf PROPERTIES EXPORT_NAME zampdf)
set_target_properties(zamtiffn PROPERTIES EXPORT_NAME zamtiffn)

install(TARGETS zampdf zamtiffn EXPORT zampdfTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(library IN LISTS ZAMPDF_INSTALLED_LIBRARIES)
  if(NOT library MATCHES "^(zampdf|zamtiffn)$")
    install(TARGETS ${library} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
install(TARGETS zampdf_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB ZAMPDF_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${ZAMPDF_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Manual pages are installed compressed, as Debian's policy asks; man reads them either way.
# gzip -n leaves out the name and time, so the same page gives the same bytes.
find_program(ZAMPDF_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/zampdf.1.gz
  COMMAND ${ZAMPDF_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/tools/zampdf/doc/zampdf.1 > ${PROJECT_BINARY_DIR}/zampdf.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/zampdf/doc/zampdf.1 VERBATIM)
add_custom_target(zampdf_manual_page ALL DEPENDS ${PROJECT_BINARY_DIR}/zampdf.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/zampdf.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/tools/zampdf/doc/zampdf.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zampdf)
install(FILES ${PROJECT_SOURCE_DIR}/examples/pages.c ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The CMake package.
install(EXPORT zampdfTargets NAMESPACE zampdf:: DESTINATION ${ZAMPDF_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zampdfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zampdfConfig.cmake INSTALL_DESTINATION ${ZAMPDF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zampdfConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zampdfConfig.cmake ${PROJECT_BINARY_DIR}/zampdfConfigVersion.cmake
  DESTINATION ${ZAMPDF_CMAKE_DIR})

# The pkg-config file names the prefix the files are installed under, which is known only when
# they are (cmake --install --prefix, or /usr inside the Debian package).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZAMPDF_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(ZAMPDF_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZAMPDF_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(ZAMPDF_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# The prefix stays a placeholder here and is filled in at install time.
set(ZAMPDF_PC_PREFIX "@ZAMPDF_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zampdf.pc.in ${PROJECT_BINARY_DIR}/zampdf.pc.in @ONLY)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZAMPDF_PC_DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(ZAMPDF_PC_DESTINATION "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/zampdf.pc.in\" zampdf_pc)
  string(REPLACE \"@ZAMPDF_PC_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" zampdf_pc \"\${zampdf_pc}\")
  set(zampdf_pc_file \"\$ENV{DESTDIR}${ZAMPDF_PC_DESTINATION}/zampdf.pc\")
  message(STATUS \"Installing: \${zampdf_pc_file}\")
  file(WRITE \"\${zampdf_pc_file}\" \"\${zampdf_pc}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${zampdf_pc_file}\")
")

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
