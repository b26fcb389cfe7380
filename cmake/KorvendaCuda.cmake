# KORVENDA_CUDA: AUTO (on when nvcc is found), ON or OFF.
# Device code is built for KORVENDA_CUDA_ARCHITECTURES; CI sets a single one.
set(KORVENDA_CUDA AUTO CACHE STRING "Build CUDA device code: AUTO, ON or OFF")
set_property(CACHE KORVENDA_CUDA PROPERTY STRINGS AUTO ON OFF)
set(KORVENDA_CUDA_ARCHITECTURES
  "75-real;80-real;86-real;87-real;88-real;89-real;90-real;100-real;103-real;110-real;120-real;121"
  CACHE STRING "CUDA architectures of the device code (the last one also as PTX)")

set(KORVENDA_HAVE_CUDA OFF)
if(NOT KORVENDA_CUDA STREQUAL "OFF")
  if(NOT CMAKE_CUDA_COMPILER AND NOT DEFINED ENV{CUDACXX} AND EXISTS /usr/local/cuda/bin/nvcc)
    set(CMAKE_CUDA_COMPILER /usr/local/cuda/bin/nvcc)
  endif()
  include(CheckLanguage)
  check_language(CUDA)
  if(CMAKE_CUDA_COMPILER)
    set(CMAKE_CUDA_ARCHITECTURES "${KORVENDA_CUDA_ARCHITECTURES}")
    enable_language(CUDA)
    find_package(CUDAToolkit REQUIRED)
    set(CMAKE_CUDA_STANDARD 17)
    set(CMAKE_CUDA_STANDARD_REQUIRED ON)
    set(KORVENDA_HAVE_CUDA ON)
  elseif(KORVENDA_CUDA STREQUAL "ON")
    message(FATAL_ERROR "KORVENDA_CUDA is ON but no CUDA compiler was found")
  endif()
endif()
message(STATUS "Korvenda CUDA device code: ${KORVENDA_HAVE_CUDA}")
