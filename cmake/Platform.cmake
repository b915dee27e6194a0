# Settings that differ between the Linux targets and the 32-bit Windows one.
if(WIN32)
  # The artifact and every test program depend on no DLL beyond Windows' own: the C++ runtime,
  # libgcc and winpthread are linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(TEXTSTASH_DL_LIBS "")
else()
  set(TEXTSTASH_DL_LIBS ${CMAKE_DL_LIBS})
endif()

# The header-only libraries modhost uses come from Debian's packages under /usr/include. A cross
# build cannot put /usr/include on its path (it holds the Linux C library's headers), so only
# those two folders are linked into a folder of the build's own.
set(TEXTSTASH_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${TEXTSTASH_THIRD_PARTY_INCLUDE})
foreach(dir CLI nlohmann)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${TEXTSTASH_THIRD_PARTY_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${TEXTSTASH_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(textstash_third_party INTERFACE)
target_include_directories(textstash_third_party SYSTEM INTERFACE ${TEXTSTASH_THIRD_PARTY_INCLUDE})
