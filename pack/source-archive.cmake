# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DOUTPUT=... -P source-archive.cmake
# The shell's own source as the Flatpak builds it, each file with a fixed
# time: in a git tree, the files git knows as they are (uncommitted changes
# included); in a tree without git (a release tarball), the files on disk less
# what a build makes.
set(from_git FALSE)
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
                ERROR_QUIET)
if(status EQUAL 0)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" source)
  # A tarball unpacked inside some other git tree is no git tree of its own.
  if(top STREQUAL source)
    set(from_git TRUE)
  endif()
endif()

set(kept "")
if(from_git)
  execute_process(COMMAND git -c core.quotePath=false -C ${SOURCE_DIR} ls-files --cached --others
                          --exclude-standard
                  OUTPUT_FILE ${OUTPUT}.listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git cannot list the files of ${SOURCE_DIR}")
  endif()
  file(STRINGS ${OUTPUT}.listing files)
  file(REMOVE ${OUTPUT}.listing)
else()
  message(STATUS "${SOURCE_DIR} is no git tree: the shell's source archive holds the files on "
                 "disk, less .git, build trees and Python caches")
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false ${SOURCE_DIR}/*)
  # Build trees: this build's own and any other configured inside the source.
  file(GLOB_RECURSE caches RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/CMakeCache.txt)
  set(skipped ".git")
  foreach(cache IN LISTS caches)
    get_filename_component(folder "${cache}" DIRECTORY)
    list(APPEND skipped "${folder}")
  endforeach()
  file(RELATIVE_PATH binary ${SOURCE_DIR} ${BINARY_DIR})
  if(NOT binary MATCHES "^\\.\\.")
    list(APPEND skipped "${binary}")
  endif()
  set(listed "")
  foreach(file IN LISTS files)
    set(keep TRUE)
    foreach(folder IN LISTS skipped)
      string(LENGTH "${folder}/" length)
      string(SUBSTRING "${file}" 0 ${length} head)
      if(head STREQUAL "${folder}/")
        set(keep FALSE)
        break()
      endif()
    endforeach()
    if(keep AND NOT file MATCHES "(^|/)__pycache__/")
      list(APPEND listed "${file}")
    endif()
  endforeach()
  list(SORT listed)
  set(files "${listed}")
endif()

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
file(REMOVE ${OUTPUT}.files)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot archive ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
file(REMOVE ${OUTPUT}.tmp)
