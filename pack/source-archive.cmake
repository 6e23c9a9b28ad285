# cmake -DSOURCE_DIR=... -DOUTPUT=... -P source-archive.cmake
# The shell's own source as the Flatpak builds it: the files git knows in the
# tree as it is (uncommitted changes included), each with a fixed time.
execute_process(COMMAND git -c core.quotePath=false -C ${SOURCE_DIR} ls-files --cached --others
                        --exclude-standard
                OUTPUT_FILE ${OUTPUT}.listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cabinet-pack needs the shell's source as a git tree: ${SOURCE_DIR}")
endif()
file(STRINGS ${OUTPUT}.listing files)
set(kept "")
foreach(file IN LISTS files)
  # A file deleted but not yet committed as such is left out.
  if(EXISTS "${SOURCE_DIR}/${file}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${file}")
    string(APPEND kept "${file}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.files "${kept}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cfz ${OUTPUT}.tmp "--mtime=2000-01-01 00:00:00 UTC"
                        --files-from=${OUTPUT}.files
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.listing ${OUTPUT}.files)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot archive ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
file(REMOVE ${OUTPUT}.tmp)
