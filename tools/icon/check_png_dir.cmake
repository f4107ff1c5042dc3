# Checks that `GENERATOR --png-dir DIR` writes zuvo's seven icon images in the
# freedesktop hicolor layout: DIR/NxN/apps/zuvo.png, each an 8-bit RGBA PNG of
# N x N px, and nothing else, no temporary file left behind. Runs it twice,
# the second time over the first one's files, as a rebuild does.
#   cmake -DGENERATOR=zuvo-icon -DDIR=FOLDER -P check_png_dir.cmake
if(NOT DEFINED GENERATOR OR NOT DEFINED DIR)
  message(FATAL_ERROR "usage: cmake -DGENERATOR=zuvo-icon -DDIR=FOLDER -P check_png_dir.cmake")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/icon_check.cmake)

file(REMOVE_RECURSE "${DIR}")
foreach(run first second)
  execute_process(COMMAND "${GENERATOR}" --png-dir "${DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${run} run of ${GENERATOR} --png-dir ${DIR} failed: ${status}")
  endif()
endforeach()

set(expected "")
foreach(size IN LISTS icon_sizes)
  set(name "${size}x${size}/apps/zuvo.png")
  if(NOT EXISTS "${DIR}/${name}")
    message(FATAL_ERROR "${DIR}/${name}: no such file")
  endif()
  file(READ "${DIR}/${name}" hex HEX)
  check_png_header("${DIR}/${name}" 0 ${size})
  list(APPEND expected "${name}")
endforeach()

file(GLOB_RECURSE found RELATIVE "${DIR}" "${DIR}/*")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${DIR} holds ${found}, expected only ${expected}")
endif()
