# Sources per unity batch (UNITY_BUILD) of the modules and of the app
# libraries: large enough that the common headers (Boost, the standard
# library, Qt for the app) are parsed a few times per library instead of once
# per unit, small enough to leave a two-core build something to run in
# parallel.
set(QV_UNITY_BATCH_SIZE 10)

# Every class registers its interface table from a static initialiser in its
# own translation unit, and clients reach it only through the registry, never
# by a symbol. Modules are therefore shared libraries: all of a module's units
# are loaded, and their initialisers run, whatever the client references, and
# a module reached along two paths is still loaded once.
function(qv_add_module name)
  add_library(${name} SHARED ${ARGN})
  # Units are compiled in batches: parsing the Boost and standard headers is
  # most of each unit's compile time, and a batch parses them once. The
  # units' registrars fill the registry, a function-local static, so their
  # order inside a batch does not matter.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
  # Installed beside the application (app/main), which finds them there.
  set_property(GLOBAL APPEND PROPERTY QV_MODULES ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  # A module whose symbols a client never names must still be loaded.
  target_link_options(${name} INTERFACE "LINKER:--no-as-needed")
endfunction()

# qv_link_modules(target PUBLIC|PRIVATE mod...)
function(qv_link_modules target scope)
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()

# qv_add_test(name LABEL label SOURCES ... MODULES ...)
function(qv_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;MODULES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qv_link_modules(${name} PRIVATE ${T_MODULES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 30)
endfunction()

# For the modules that carry the event loop and the net objects, whose code
# runs once or more for every message a socket moves:
# - initial-exec TLS: Asio finds the running thread and strand through
#   thread-local pointers several times per operation; the general model
#   calls __tls_get_addr for each, initial-exec reads them straight from the
#   thread block. Every module is linked at start-up (none is dlopen'ed), so
#   their thread-locals live in the static block.
# - no semantic interposition: calls between a module's own functions are made
#   and inlined directly instead of through its procedure linkage table;
#   nothing interposes the SDK's functions.
function(qv_module_hot_path name)
  target_compile_options(${name} PRIVATE -ftls-model=initial-exec -fno-semantic-interposition)
endfunction()
