# AUTOMOC with Ninja only re-scans when a file it saw last time changes, so a header added to a
# globbed folder would never get its moc file. Every globbed target therefore carries a generated
# header listing its sources: it changes whenever the glob result does, and AUTOMOC sees it.
function(tarvenix_source_listing target sources)
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h")
  list(JOIN sources "\n// " content)
  file(CONFIGURE OUTPUT "${listing}" CONTENT "// Sources of ${target}:\n// ${content}\n")
  target_sources(${target} PRIVATE "${listing}")
endfunction()

# One static library per folder under src/. Sources are picked up from the folder itself, so adding
# a unit never means editing a CMake file; a folder without sources yet is an interface library.
function(tarvenix_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    tarvenix_source_listing(${name} "${sources}")
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# One test program per folder under tests/, labelled with the folder's name. Every test case
# becomes its own ctest test so that ctest -j runs them in parallel; the tests that SERIAL matches
# (a gtest filter) run while no other test runs.
function(tarvenix_test_folder label dir)
  cmake_parse_arguments(ARG "" "SERIAL" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    return()
  endif()
  string(REPLACE "/" "_" exe "test_${label}")
  add_executable(${exe} ${sources})
  tarvenix_source_listing(${exe} "${sources}")
  target_link_libraries(${exe} PRIVATE tarvenix_testsupport ${ARG_DEPENDS})
  if(ARG_SERIAL)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${ARG_SERIAL}"
      PROPERTIES LABELS "${label}" TIMEOUT 180)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES LABELS "${label}" TIMEOUT 180 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${label}" TIMEOUT 180)
  endif()
endfunction()
