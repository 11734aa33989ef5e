# sg_layer(NAME DIRS [DEPS ...]): records that library NAME is built from the
# folders DIRS (a list, relative to src/) and may use what DEPS hold; the
# include-graph test checks every folder's includes against these records.
function(sg_layer name dirs)
  set_property(GLOBAL APPEND PROPERTY SG_LAYERS ${name})
  set_property(GLOBAL PROPERTY SG_LAYER_DIRS_${name} ${dirs})
  set_property(GLOBAL PROPERTY SG_LAYER_DEPS_${name} ${ARGN})
endfunction()

# sg_library(NAME DIRS [DEPS ...]): a static library of every .cpp in the
# folders DIRS of src/ (one folder, or a list of them), recorded as a layer.
# Each subsystem is its own library so that a test of one unit builds only
# what that unit needs.
function(sg_library name dirs)
  set(_sources)
  foreach(_dir IN LISTS dirs)
    file(GLOB _found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${_dir}/*.cpp)
    list(APPEND _sources ${_found})
  endforeach()
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
  sg_layer(${name} "${dirs}" ${ARGN})
endfunction()

# sg_write_include_graph(FILE): one line a folder of src/, "FOLDER: USABLE...",
# USABLE being the folders its library and the libraries it depends on
# (directly or not) are built from.
function(sg_write_include_graph file)
  get_property(_layers GLOBAL PROPERTY SG_LAYERS)
  set(_text "")
  foreach(_layer IN LISTS _layers)
    set(_usable)
    set(_todo ${_layer})
    set(_seen)
    while(_todo)
      list(POP_FRONT _todo _next)
      if(_next IN_LIST _seen)
        continue()
      endif()
      list(APPEND _seen ${_next})
      get_property(_dirs GLOBAL PROPERTY SG_LAYER_DIRS_${_next})
      get_property(_deps GLOBAL PROPERTY SG_LAYER_DEPS_${_next})
      list(APPEND _usable ${_dirs})
      foreach(_dep IN LISTS _deps)
        if(_dep IN_LIST _layers)
          list(APPEND _todo ${_dep})
        endif()
      endforeach()
    endwhile()
    list(REMOVE_DUPLICATES _usable)
    list(JOIN _usable " " _usable_text)
    get_property(_own GLOBAL PROPERTY SG_LAYER_DIRS_${_layer})
    foreach(_dir IN LISTS _own)
      string(APPEND _text "${_dir}: ${_usable_text}\n")
    endforeach()
  endforeach()
  file(WRITE ${file} "${_text}")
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
