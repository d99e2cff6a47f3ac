# ha_display_test(NAME <test> LABEL <label> COMMAND <command...> [TIMEOUT <s>]
#                 [ENVIRONMENT <var=value>...] [COMPOSITOR x11|headless|own [RENDERERS pixman|gl...]])
# A test that needs a display: its command runs on a virtual X server of its own
# (os/display/tests/smoke/OnXServer.sh, one 1280 x 1024 screen, its number the server's own
# choice) with the leak suppressions of the display library, which keeps what it allocated
# until exit. With COMPOSITOR the command runs inside a Wayland compositor
# (weston) started on that server with its X11 backend, or with its headless one (no seat),
# once for each renderer (both unless RENDERERS names fewer): <test>.Pixman and <test>.GL, as
# compositors draw with either and a window can show on one and stay black on the other.
# COMPOSITOR own: the command starts compositors of its own on that server; it runs once, with
# the sanitizer settings of the tests inside a compositor.
# Without weston the test is skipped with a line. Exit status 77 counts as skipped.
#
# Every display test names a session bus that fails at once (an address type the bus library
# does not know): with none named, the display library's start has the bus library fork a
# launcher, and under ThreadSanitizer a child forked while other threads allocate can stay stuck
# before its exec. The programs a test starts inherit it. Tests that open displays without this
# function use HA_DISPLAY_TEST_BUS in their environment.
set(HA_DISPLAY_TEST_BUS "DBUS_SESSION_BUS_ADDRESS=disabled:")

function(ha_display_test)
  if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT;COMPOSITOR" "COMMAND;ENVIRONMENT;RENDERERS" ${ARGN})
  find_program(HA_XVFB Xvfb REQUIRED)
  set(_leaks "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/os/display/tests/smoke/lsan-display.supp")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(NOT A_COMPOSITOR)
    _ha_display_test_add(${A_NAME} ${A_LABEL} ${A_TIMEOUT} "${_leaks};${A_ENVIRONMENT}" ${A_COMMAND})
    return()
  endif()
  # On Wayland the display library unloads what it loaded (the GL driver, the title bar's
  # plugin) before the leak check, whose leftovers then have no stack to be suppressed by;
  # the sanitizer build checks these tests for memory errors only.
  set(_leaks "${_leaks}:detect_leaks=0")
  list(APPEND A_ENVIRONMENT
       "TSAN_OPTIONS=halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/os/display/tests/smoke/tsan-compositor.supp")
  if(A_COMPOSITOR STREQUAL "own")
    _ha_display_test_add(${A_NAME} ${A_LABEL} ${A_TIMEOUT} "${_leaks};${A_ENVIRONMENT}" ${A_COMMAND})
    return()
  endif()
  if(NOT A_RENDERERS)
    set(A_RENDERERS pixman gl)
  endif()
  foreach(_renderer IN LISTS A_RENDERERS)
    if(_renderer STREQUAL "pixman")
      set(_suffix Pixman)
    elseif(_renderer STREQUAL "gl")
      set(_suffix GL)
    else()
      message(FATAL_ERROR "ha_display_test(${A_NAME}): unknown renderer '${_renderer}' (pixman or gl)")
    endif()
    _ha_display_test_add(${A_NAME}.${_suffix} ${A_LABEL} ${A_TIMEOUT} "${_leaks};${A_ENVIRONMENT}"
                         bash ${CMAKE_SOURCE_DIR}/os/display/tests/smoke/InCompositor.sh ${A_COMPOSITOR} ${_renderer}
                         ${A_COMMAND})
  endforeach()
endfunction()

# One registration of ha_display_test: the command on a virtual X server of its own.
function(_ha_display_test_add name label timeout environment)
  list(FILTER environment EXCLUDE REGEX "^$")
  list(APPEND environment "${HA_DISPLAY_TEST_BUS}")
  add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/os/display/tests/smoke/OnXServer.sh ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT ${timeout} SKIP_RETURN_CODE 77
                       ENVIRONMENT "${environment}")
endfunction()
