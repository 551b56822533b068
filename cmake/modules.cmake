# Every class registers its interface table from a static initialiser in its
# own translation unit, and clients reach it only through the registry, never
# by a symbol. A plain static archive would let the linker drop such units, so
# modules are linked whole.
function(qv_add_module name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qv_link_modules(target PUBLIC|PRIVATE mod...)
function(qv_link_modules target scope)
  foreach(mod ${ARGN})
    target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${mod}>")
  endforeach()
endfunction()

# qv_add_test(name LABEL label SOURCES ... MODULES ...)
function(qv_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;MODULES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qv_link_modules(${name} PRIVATE ${T_MODULES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 30)
endfunction()
