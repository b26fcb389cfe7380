# hol_add_library(NAME src...): a static library of one top folder (or part
# of one). Includes start at the source root; the library is recorded so the
# program links every library.
function(hol_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
  if(KORVENDA_HAVE_CUDA)
    target_compile_definitions(${name} PUBLIC KORVENDA_HAVE_CUDA=1)
  endif()
  set_property(GLOBAL APPEND PROPERTY KORVENDA_LIBRARIES ${name})
endfunction()

# hol_add_cuda_sources(TARGET src.cu...): device code of a library; built only
# when CUDA is on, so callers keep a CPU path behind KORVENDA_HAVE_CUDA.
function(hol_add_cuda_sources target)
  if(KORVENDA_HAVE_CUDA)
    target_sources(${target} PRIVATE ${ARGN})
    set_target_properties(${target} PROPERTIES CUDA_SEPARABLE_COMPILATION OFF)
    target_link_libraries(${target} PUBLIC CUDA::cudart_static)
  endif()
endfunction()

# hol_add_test(NAME SOURCES src... LIBS lib...): one GoogleTest program,
# registered with CTest test by test.
function(hol_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} korvenda_test_support)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# hol_add_benchmark(NAME SOURCES src... LIBS lib...): a Google Benchmark program.
function(hol_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

# hol_add_generated_resource(ALIAS name FILE path TARGET target): a file that
# target makes at build time, compiled into the program as ":/name".
# resources/CMakeLists.txt collects them; call it before that folder is added.
function(hol_add_generated_resource)
  cmake_parse_arguments(ARG "" "ALIAS;FILE;TARGET" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KORVENDA_GENERATED_RESOURCES "${ARG_ALIAS}" "${ARG_FILE}")
  set_property(GLOBAL APPEND PROPERTY KORVENDA_GENERATED_RESOURCE_TARGETS "${ARG_TARGET}")
endfunction()

# hol_add_gui_test(NAME SOURCES src... LIBS lib...): a GoogleTest program of
# widgets or OpenGL, labelled "gui". The display chooses the platform: under
# xvfb-run (scripts/test without DISPLAY) it draws on X, else offscreen, where
# the OpenGL tests skip.
function(hol_add_gui_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} korvenda_gui_test_support korvenda_test_support)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS gui)
endfunction()
