# Cross build of tembrial.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTEMBRIAL_TESTS=OFF
# The program is linked statically (C and C++ runtimes, winpthread), so that
# tembrial.exe needs no DLL from the build machine, only Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TEMBRIAL_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread model: the C++ runtime then has std::thread and std::mutex.
find_program(CMAKE_CXX_COMPILER NAMES ${TEMBRIAL_MINGW_TRIPLE}-g++-posix ${TEMBRIAL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TEMBRIAL_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TEMBRIAL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run through Wine when CMake or a test must run one.
find_program(TEMBRIAL_WINE NAMES wine)
if(TEMBRIAL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEMBRIAL_WINE})
endif()

# The JSON library is header-only, and Debian ships it for the host in
# /usr/include. That folder cannot be searched by the cross compiler (its C
# headers are the host's), so the build folder gets a folder of its own that
# holds only the library's headers, and a package file naming it.
if(CMAKE_BINARY_DIR AND EXISTS /usr/include/nlohmann/json.hpp
   AND EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
  set(_json_stage ${CMAKE_BINARY_DIR}/mingw-deps)
  if(NOT EXISTS ${_json_stage}/include/nlohmann)
    file(MAKE_DIRECTORY ${_json_stage}/include)
    file(CREATE_LINK /usr/include/nlohmann ${_json_stage}/include/nlohmann SYMBOLIC)
  endif()
  set(_json_config ${_json_stage}/lib/cmake/nlohmann_json)
  file(WRITE ${_json_config}/nlohmann_jsonConfig.cmake.new
"# Debian's header-only JSON library, for the cross build.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_json_stage}/include)
endif()
")
  # Rewritten only when different: CMake reads this file more than once.
  file(COPY_FILE ${_json_config}/nlohmann_jsonConfig.cmake.new ${_json_config}/nlohmann_jsonConfig.cmake ONLY_IF_DIFFERENT)
  file(REMOVE ${_json_config}/nlohmann_jsonConfig.cmake.new)
  # Debian's version file says which version the headers are; it checks no architecture.
  file(COPY_FILE /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake
       ${_json_config}/nlohmann_jsonConfigVersion.cmake ONLY_IF_DIFFERENT)
  # Searched like the cross compiler's own folder: find_package looks there.
  list(APPEND CMAKE_FIND_ROOT_PATH ${_json_stage})
endif()
