# Packages shared by many libraries. A library that alone needs a package
# (PROJ, OpenCV, Ceres ...) finds it in its own CMakeLists.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC ON)

find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(TBB REQUIRED)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets OpenGL Concurrent Sql DBus Svg Qml Network PrintSupport LinguistTools)

if(KORVENDA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  include(GoogleTest)
endif()
if(KORVENDA_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(KORVENDA_BUILD_BENCHMARKS OFF)
  endif()
endif()
