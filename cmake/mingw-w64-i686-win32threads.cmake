# The 32-bit Windows cross build with the win32 thread model: the compilers the module library is
# built with. With the posix model the C++ runtime's exception support brings in winpthreads,
# which takes a thread-local slot, two handles and heap blocks on every load of the library and
# never gives them back, so that a host that loads and frees the library runs out of slots and
# ends. The win32 model uses Windows' own slots and locks; what its runtime still keeps for the
# life of the process, the framework's DllMain gives back when the library is freed. GCC 12's win32
# model has no std::thread or std::mutex; the library uses neither.
set(TEXTSTASH_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
