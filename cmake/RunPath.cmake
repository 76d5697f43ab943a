# zampdf_run_path(<out> <from> <to>): the run path that lets a file installed in the folder <from>
# find libraries installed in <to>, both relative to the installation prefix (GNUInstallDirs
# values such as bin and lib/x86_64-linux-gnu). A relative <to> becomes $ORIGIN-relative, so the
# installed tree can move as a whole; an absolute <to> stays as it is.
function(zampdf_run_path out from to)
  if(IS_ABSOLUTE "${to}")
    set(${out} "${to}" PARENT_SCOPE)
    return()
  endif()
  if(IS_ABSOLUTE "${from}")
    message(FATAL_ERROR "zampdf_run_path: ${from} is absolute but ${to} is not")
  endif()
  # Any root does: only the relation between the two folders counts.
  file(RELATIVE_PATH relative "/prefix/${from}" "/prefix/${to}")
  string(REGEX REPLACE "/$" "" relative "${relative}")
  if(relative STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# Run as a script (cmake -DFROM=bin -DTO=lib -P RunPath.cmake), it prints the run path.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zampdf_run_path(path "${FROM}" "${TO}")
  message("${path}")
endif()
