include_guard(GLOBAL)
set(TALVO_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "")
# What every project head sets: the whole tree's and each room's when it is
# built on its own (cmake -S <room> -B <dir>). A macro, so that the settings
# land in the caller's scope.
macro(talvo_project_defaults)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
  endif()
  option(TALVO_TESTS "Build the tests" ON)
  include(${TALVO_CMAKE_DIR}/warnings.cmake)
  include(${TALVO_CMAKE_DIR}/build_settings.cmake)
  include(${TALVO_CMAKE_DIR}/fuzz_target.cmake)
  # Fuzz targets need clang's libFuzzer; with another compiler they are left out.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TALVO_CAN_FUZZ ON)
  else()
    set(TALVO_CAN_FUZZ OFF)
  endif()
endmacro()
