# 32-bit Linux (-m32) with the host's own compilers (Debian's g++-multilib): the records have the
# layout they have in a 32-bit host. For a project that uses the installed se_sdk2 package of a
# linux32 build: -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/se_sdk2/toolchains/linux32.cmake.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
