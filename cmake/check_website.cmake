# The tray menu's website item hands its address to ShellExecuteW, which runs
# whatever it names: only an https:// address is accepted. Both settings are
# written into a wide string literal, so quotes and backslashes are refused.
#
# Included by the top-level CMakeLists.txt, or run on its own:
#   cmake -DLABEL=... -DURL=... -P cmake/check_website.cmake
function(zuvo_check_website label url)
  if(NOT url MATCHES "^https://[^] \t\r\n\"\\\\]+$")
    message(FATAL_ERROR "ZUVO_WEBSITE_URL must be an https:// address without spaces, quotes or backslashes, got '${url}'")
  endif()
  if(label STREQUAL "" OR label MATCHES "[\"\\\\]")
    message(FATAL_ERROR "ZUVO_WEBSITE_LABEL must be non-empty and free of quotes and backslashes, got '${label}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zuvo_check_website("${LABEL}" "${URL}")
endif()
