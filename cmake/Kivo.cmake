# Helpers that keep each folder group's CMakeLists short.

# kivo_library(<target> DIRS <dir>... [EXCLUDE <file>...] [LINK <lib>...] [PUBLIC_LINK <lib>...] [AUTOMOC])
# A static library made of every .cpp/.h in the given folders (relative to the top source dir),
# except the EXCLUDE files (paths relative to the top source dir).
function(kivo_library target)
  cmake_parse_arguments(ARG "AUTOMOC" "" "DIRS;EXCLUDE;LINK;PUBLIC_LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.ui)
    list(APPEND sources ${found})
  endforeach()
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    # A folder group whose units are not written yet still passes its dependencies on.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LINK} ${ARG_LINK})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_LINK})
  if(ARG_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
  endif()
endfunction()

# kivo_test(<target> DIR <tests subfolder>... LINK <lib>... [GUI])
# One GoogleTest executable; every TEST is its own CTest test, so each runs in a fresh process
# with its own temporary HOME/XDG folders (see tests/support/TestMain.cpp).
function(kivo_test target)
  cmake_parse_arguments(ARG "GUI" "" "DIRS;LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/tests/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE kivo_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE kivo_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  gtest_add_tests(TARGET ${target} SOURCES ${sources} TEST_LIST found_tests)
  # The sanitizers' __tls_get_addr interceptor (GCC 12) can take a dynamic TLS block of a loaded
  # library for an old glibc's, which crashes the leak check at exit: it stays off.
  set_tests_properties(${found_tests} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0")
  set(${target}_TESTS ${found_tests} PARENT_SCOPE)
endfunction()
