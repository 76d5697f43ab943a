# Include roots that expose one folder each. A file names a header by its folder ("pdf/PdfTokenizer.h"),
# so the root of a folder is a directory in the build tree holding a single link to that folder:
# a target sees a folder's headers only when it has that folder's root, and no root exposes the
# whole source tree.

# zampdf_include_root(TARGET SCOPE FOLDER): adds the root of FOLDER (relative to the source
# tree, e.g. "pdf" or "tools/zampdf") to TARGET's include directories with SCOPE.
function(zampdf_include_root target scope folder)
  string(REPLACE "/" "_" key "${folder}")
  set(root "${CMAKE_BINARY_DIR}/include-roots/${key}")
  set(link "${root}/${folder}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${link}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()

# zampdf_layer(NAME FOLDER [BELOW layer...] [PARTS folder...]): the static library zampdf_NAME of
# FOLDER/*.cpp and FOLDER/PART/*.cpp for each of its PARTS, whose headers are reached through
# FOLDER's root by it and by every target linking it ("reader/security/SecurityHandler.h"), and
# which links the layers below it and nothing else.
function(zampdf_layer name folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "BELOW;PARTS")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  foreach(part ${LAYER_PARTS})
    file(GLOB part_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/${part}/*.cpp")
    list(APPEND sources ${part_sources})
  endforeach()
  add_library(zampdf_${name} STATIC ${sources})
  zampdf_include_root(zampdf_${name} PUBLIC ${folder})
  target_link_libraries(zampdf_${name} PUBLIC ${LAYER_BELOW})
endfunction()

# The include directories each layer's files are compiled with, one per line in
# layer-includes/LAYER.txt, for scripts/check-layers.sh --build: it compiles probes with them to
# show that an include against the layers does not build.
function(zampdf_write_layer_includes)
  foreach(layer ${ARGN})
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/layer-includes/${layer}.txt"
         CONTENT "$<JOIN:$<TARGET_PROPERTY:zampdf_${layer},INCLUDE_DIRECTORIES>,\n>\n")
  endforeach()
endfunction()
