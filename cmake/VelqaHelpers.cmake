# velqa_glob(<var> <dir>): the C++ sources of one folder, excluding main.cpp.
function(velqa_glob out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# velqa_test(<name> <dir> [QT] LIBS ...): one GoogleTest executable per test
# folder; QT gives it the one QApplication that window tests share.
function(velqa_test name dir)
  cmake_parse_arguments(T "QT" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  # Sanitizer settings are compiled into the test programs (see
  # SanitizerDefaults.cpp), so the only environment a test needs is the
  # offscreen platform, also when a test program is started by hand.
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/SanitizerDefaults.cpp)
  velqa_use_built_workbook_helper(${name})
  if(T_QT)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/QtAppEnvironment.cpp)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# velqa_library(<name> <dir> [QT] LIBS ...): one static library per source folder
# (an interface library while the folder holds no sources yet).
function(velqa_library name dir)
  cmake_parse_arguments(L "QT" "" "LIBS" ${ARGN})
  velqa_glob(srcs ${dir})
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    velqa_glob(all ${dir})
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
    if(L_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# Test and benchmark programs do not stand beside the program: they point its
# look-up of the workbook reader at the one the build made.
function(velqa_use_built_workbook_helper name)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/BuiltWorkbookHelper.cpp)
  target_compile_definitions(${name} PRIVATE VELQA_WORKBOOK_HELPER_BUILT="$<TARGET_FILE:velqa-workbook>")
endfunction()
