# What `cmake --install` puts under the prefix for a module author, for this build's target:
#   component sdk:     include/se_sdk2/ (the framework's headers), lib/libse_sdk2.a,
#                      share/se_sdk2/cmake/ (the package: se_sdk2Config.cmake, se_sdk2_add_module,
#                      modhost_add_validation and the checks they run),
#                      share/se_sdk2/module_library/ (DllMain, export lists, version resource),
#                      share/se_sdk2/toolchains/ (linux32.cmake, mingw-w64-i686*.cmake, wine-run)
#   component modhost: bin/modhost (host/CMakeLists.txt)
# On Windows the library installed is the one the module libraries are linked with: built with the
# win32 thread model, in the sub-build of cmake/SeSdk2AddModule.cmake when this build's compilers
# use the posix model.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/se_sdk2/ DESTINATION include/se_sdk2 COMPONENT sdk
        FILES_MATCHING PATTERN "*.h" PATTERN module_library EXCLUDE)
get_property(sub_build GLOBAL PROPERTY SE_SDK2_WIN32_THREADS_BUILD)
set(SE_SDK2_PACKAGE_LIBRARY libse_sdk2.a)
if(sub_build)
  install(FILES ${sub_build}/sdk/se_sdk2/libse_sdk2.a DESTINATION lib COMPONENT sdk)
else()
  install(TARGETS se_sdk2 ARCHIVE DESTINATION lib COMPONENT sdk)
endif()

if(WIN32)
  set(SE_SDK2_PACKAGE_TARGET "32-bit Windows")
  set(SE_SDK2_PACKAGE_WIN32 1)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SE_SDK2_PACKAGE_TARGET "32-bit Linux")
  set(SE_SDK2_PACKAGE_WIN32 "")
else()
  set(SE_SDK2_PACKAGE_TARGET "64-bit Linux")
  set(SE_SDK2_PACKAGE_WIN32 "")
endif()
if(TEXTSTASH_SANITIZE)
  set(SE_SDK2_PACKAGE_INSTRUMENTED ON)
  set(SE_SDK2_PACKAGE_SANITIZE_COMPILE "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer")
  set(SE_SDK2_PACKAGE_SANITIZE_LINK "-fsanitize=address,undefined")
else()
  set(SE_SDK2_PACKAGE_INSTRUMENTED OFF)
endif()
set(package_dir ${CMAKE_BINARY_DIR}/se_sdk2-package)
configure_file(${PROJECT_SOURCE_DIR}/cmake/se_sdk2Config.cmake.in ${package_dir}/se_sdk2Config.cmake @ONLY)
write_basic_package_version_file(${package_dir}/se_sdk2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${package_dir}/se_sdk2Config.cmake ${package_dir}/se_sdk2ConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/SeSdk2AddModule.cmake
              ${PROJECT_SOURCE_DIR}/cmake/ModhostValidation.cmake
              ${PROJECT_SOURCE_DIR}/cmake/FrameRegistryLock.cmake
              ${PROJECT_SOURCE_DIR}/cmake/StripDebug.cmake
              ${PROJECT_SOURCE_DIR}/cmake/OwnCodeTargets.cmake
              ${PROJECT_SOURCE_DIR}/cmake/CheckNoInitializers.cmake
              ${PROJECT_SOURCE_DIR}/cmake/CheckSemExports.cmake
        DESTINATION share/se_sdk2/cmake COMPONENT sdk)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/se_sdk2/module_library/ DESTINATION share/se_sdk2/module_library
        COMPONENT sdk)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/linux32.cmake
              ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686.cmake
              ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686-win32threads.cmake
        DESTINATION share/se_sdk2/toolchains COMPONENT sdk)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/wine-run DESTINATION share/se_sdk2/toolchains COMPONENT sdk)
