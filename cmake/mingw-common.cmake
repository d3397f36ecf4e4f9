# The posix-threads variant, for std::thread and std::mutex; winpthread is linked statically.
# GoogleTest needs it: on Windows it takes std::mutex and std::condition_variable, which the C++
# library of the win32-threads variant lacks in GCC 12.
set(CMAKE_C_COMPILER ${KW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Windows-side tests run under Wine through this runner, with the loader of the build's bitness.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${KW_BITS})
# The shipped program has one thread and no use for winpthread (about 30 KiB of the 32-bit
# program, which libstdc++ and the unwinder of the posix-threads variant call): it is compiled
# and linked by the win32-threads variant, through this launcher.
set(KW_WIN32_THREADS ${CMAKE_CURRENT_LIST_DIR}/win32-threads.sh)
