# sg_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR.
# Each subsystem is its own library so that a test of one unit builds only
# what that unit needs.
function(sg_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# sg_test(NAME DIR [ONE_PROCESS] [DEPS ...]): one GoogleTest executable of
# every .cpp in tests/DIR, registered with CTest test by test; with
# ONE_PROCESS as one CTest test that runs them all in one process (for a
# program whose tests share one costly fixture, such as a recording of the
# whole show, made once per process).
function(sg_test name dir)
  set(_one_process OFF)
  set(_deps ${ARGN})
  if(_deps AND "${ARGV2}" STREQUAL "ONE_PROCESS")
    set(_one_process ON)
    list(REMOVE_AT _deps 0)
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${_deps} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SANDGLASS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SANDGLASS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(_one_process)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 2400)
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 1200)
  endif()
endfunction()
