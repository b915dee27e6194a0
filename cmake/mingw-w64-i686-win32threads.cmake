# The 32-bit Windows cross build with the win32 thread model: the compilers the module library is
# built with. Their C++ runtime's exception support uses Windows' own thread-local slots and gives
# back what it takes when the library is freed; with the posix model it brings in winpthreads,
# which takes a thread-local slot, two handles and heap blocks on every load of the library and
# never gives them back. GCC 12's win32 model has no std::thread or std::mutex; the library uses
# neither.
set(TEXTSTASH_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
