# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model,
# which has std::thread and std::mutex). Programs are linked statically, so they run
# under wine or on Windows without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tarvosen_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tarvosen_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tarvosen_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tarvosen_mingw}-windres)

# Libraries and headers come from the mingw tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${tarvosen_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12's libstdc++ for mingw defines std::type_info::operator== out of line, while
# its C++23 header makes the same function inline (constexpr): the two copies clash
# at link time. They are the same function, so either may stand.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")
