# The desktop application on Qt 6: every area under app/ is a static library
# qv_app_<name>; the executable qvclient_app links them all whole, so the
# static registrars of each area (entries, demo steps) survive the link.
# Screen tests link the same libraries with the SDK double in place of the
# real SDK.
# moc runs only for the targets that may declare Qt objects (the app
# libraries, the program, the app tests): a moc step and its generated unit
# in each of the SDK's 200-odd modules, tests and benchmarks would be build
# time for nothing.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network OpenGL OpenGLWidgets Charts DBus Multimedia Test)
find_package(PkgConfig REQUIRED)

# qv_add_app_library(<name> <sources...>) -> static library qv_app_<name>.
# It sees the SDK's headers only: the sdk_* symbols come from the real SDK in
# the executable and from the SDK double in screen tests.
function(qv_add_app_library name)
  set(target qv_app_${name})
  add_library(${target} STATIC ${ARGN})
  # Units are compiled in batches: parsing the Qt headers is most of each
  # unit's compile time, and a batch parses them once.
  set_target_properties(${target} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON UNITY_BUILD ON
                                             UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Widgets Boost::boost)
  if(NOT name STREQUAL "platform")
    target_link_libraries(${target} PUBLIC qv_app_platform)
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_APP_LIBRARIES ${target})
endfunction()

# Links every app library whole into target, then the SDK (or its double).
function(qv_link_app_libraries target)
  get_property(libs GLOBAL PROPERTY QV_APP_LIBRARIES)
  target_link_libraries(${target} PRIVATE "-Wl,--whole-archive" ${libs} "-Wl,--no-whole-archive"
                        ${libs})
endfunction()

# Environment of every app test. The sanitizer options are those of
# scripts/test (already in the environment there, repeated here so a bare
# ctest run behaves the same); the leak suppressions cover the display
# stack's own process-lifetime allocations (fontconfig, Mesa, D-Bus), never
# ours.
set(QV_APP_TEST_ENV
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:report_error_type=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/app/support/lsan.supp:print_suppressions=0"
    "MESA_SHADER_CACHE_DISABLE=true"
    "LANG=C.UTF-8")

# qv_add_app_test(<name> <sources...> LIBS <libs...> [ALL_APP_LIBS] [GUI] [REAL_SDK] [WRAPPER <program>]
#                 [ARGS <arguments...>])
# ALL_APP_LIBS links every app library, as the program does. ARGS go to the
# test program (a --gtest_filter, say).
# WRAPPER runs the test through a program of tests/app/support (for example
# keyring_test, a private D-Bus session with a keyring).
# A gtest executable labelled app, run as one ctest test. GUI tests run on an
# X server of their own (tests/app/support/xvfb_test, the xvfb-run -a of this
# suite: the display number is claimed through the X lock files, which every
# network namespace shares, so parallel tests, of this run or of another
# run beside it, never share one); the others run on Qt's offscreen
# platform.
function(qv_add_app_test name)
  cmake_parse_arguments(T "GUI;REAL_SDK;ALL_APP_LIBS" "WRAPPER" "LIBS;ARGS" ${ARGN})
  if(T_ALL_APP_LIBS)
    # The whole application, as qvclient_app links it (the platform comes
    # first below, once).
    get_property(all_libs GLOBAL PROPERTY QV_APP_LIBRARIES)
    list(REMOVE_ITEM all_libs qv_app_platform)
    list(APPEND T_LIBS ${all_libs})
    list(REMOVE_DUPLICATES T_LIBS)
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
  # The platform whole and first: its bundled resources register themselves,
  # and an archive pulled in part before its whole copy would clash.
  target_link_libraries(${name} PRIVATE "-Wl,--whole-archive" qv_app_platform
                        "-Wl,--no-whole-archive" qv_app_test_main)
  foreach(lib ${T_LIBS})
    if(lib MATCHES "^qv_app_" AND NOT lib STREQUAL "qv_app_platform")
      # Whole, so the library's static registrars run in the test as well.
      target_link_libraries(${name} PRIVATE "-Wl,--whole-archive" ${lib} "-Wl,--no-whole-archive")
    endif()
    target_link_libraries(${name} PRIVATE ${lib})
  endforeach()
  if(T_REAL_SDK)
    qv_link_modules(${name} PRIVATE sdk)
    qv_use_peers(${name})
  else()
    target_link_libraries(${name} PRIVATE qv_sdk_double)
  endif()
  target_link_libraries(${name} PRIVATE qv_app_platform GTest::gtest Qt6::Test)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             QV_PEER_DIR="${CMAKE_BINARY_DIR}/tests/peers")
  if(T_GUI)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/app/support/xvfb_test
                                  $<TARGET_FILE:${name}> ${T_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS app ENVIRONMENT "${QV_APP_TEST_ENV};QT_QPA_PLATFORM=xcb")
  elseif(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/app/support/${T_WRAPPER}
                                  $<TARGET_FILE:${name}> ${T_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS app ENVIRONMENT "${QV_APP_TEST_ENV};QT_QPA_PLATFORM=offscreen")
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS app ENVIRONMENT "${QV_APP_TEST_ENV};QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
