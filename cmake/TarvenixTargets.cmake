# AUTOMOC with Ninja only re-scans when a file it saw last time changes, so a header added to a
# globbed folder would never get its moc file. Every globbed target therefore carries a generated
# header listing its sources: it changes whenever the glob result does, and AUTOMOC sees it.
function(tarvenix_source_listing target sources)
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h")
  list(JOIN sources "\n// " content)
  file(CONFIGURE OUTPUT "${listing}" CONTENT "// Sources of ${target}:\n// ${content}\n")
  target_sources(${target} PRIVATE "${listing}")
endfunction()

# The unity batches of a target (CMAKE_UNITY_BUILD, the top CMakeLists.txt): its .cpp files are
# split by tarvenix_unity_groups.py so that no two files of a batch define the same file-local
# name, or one that a header of the other declares, or a macro the other uses. A new file is
# placed when CMake globs it again; a clash that a change inside a file brings about, or one the
# script cannot see, fails that batch's compile: re-run CMake to regroup (cmake build), rename,
# or keep the file out of the batches (SKIP_UNITY_BUILD_INCLUSION, the top CMakeLists.txt).
# The system's interpreter first: a version manager's shim costs a second at each of its starts.
find_program(TARVENIX_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TARVENIX_PYTHON NAMES python3 REQUIRED)
function(tarvenix_unity_batches target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batched)
  foreach(source IN LISTS sources)
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(defines "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    if(source MATCHES "\\.cpp$" AND NOT skip AND NOT defines AND NOT options)
      list(APPEND batched "${source}")
    endif()
  endforeach()
  execute_process(
    COMMAND "${TARVENIX_PYTHON}" "${PROJECT_SOURCE_DIR}/cmake/tarvenix_unity_groups.py"
            "${CMAKE_BINARY_DIR}/unity_groups.cache" ${CMAKE_UNITY_BUILD_BATCH_SIZE}
            "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}"
            ${LIBPQ_INCLUDE_DIRS} ${MINIZIP_INCLUDE_DIRS} ${XLSXWRITER_INCLUDE_DIRS} -- ${batched}
    OUTPUT_VARIABLE batches RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Splitting the sources of ${target} into unity batches failed")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  foreach(line IN LISTS batches)
    if(line MATCHES "^([0-9]+)\t(.+)$")
      set_source_files_properties("${CMAKE_MATCH_2}" PROPERTIES UNITY_GROUP "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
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
    tarvenix_unity_batches(${name})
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
# (a gtest filter) run while no other test runs, and those that LONG matches (work on hundreds of
# megabytes, which a loaded machine stretches far beyond its quiet time) have a longer bound
# against a hang.
function(tarvenix_test_folder label dir)
  cmake_parse_arguments(ARG "" "SERIAL;LONG" "DEPENDS" ${ARGN})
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
  tarvenix_unity_batches(${exe})
  target_link_libraries(${exe} PRIVATE tarvenix_testsupport ${ARG_DEPENDS})
  set(apart "")
  if(ARG_SERIAL)
    list(APPEND apart "${ARG_SERIAL}")
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES LABELS "${label}" TIMEOUT 180 RUN_SERIAL TRUE)
  endif()
  if(ARG_LONG)
    list(APPEND apart "${ARG_LONG}")
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_LONG}"
      PROPERTIES LABELS "${label}" TIMEOUT 900)
  endif()
  if(apart)
    list(JOIN apart ":" apart)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${apart}"
      PROPERTIES LABELS "${label}" TIMEOUT 180)
  else()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${label}" TIMEOUT 180)
  endif()
endfunction()
