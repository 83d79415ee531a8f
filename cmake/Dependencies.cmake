# Every dependency is a Debian package installed by scripts/bootstrap.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The renderer: OpenGL ES 3 through EGL (Mesa), and SDL2 for a window.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)

# Debian's Lua 5.1 modules, linked statically into the host.
foreach(mod cjson lpeg bitop socket mime)
  find_library(LUA51_${mod}_LIB NAMES liblua5.1-${mod}.a lua5.1-${mod} REQUIRED)
endforeach()

# Picture encoders and decoders: ETC1 (Android's libETC1, installed outside
# the linker's search path), ASTC (astcenc), stb_image and stb_rect_pack.
find_library(ETC1_LIBRARY NAMES ETC1 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android REQUIRED)
find_path(ETC1_INCLUDE_DIR NAMES etc1.h PATHS /usr/include/android/ETC1 REQUIRED)
add_library(ETC1::ETC1 UNKNOWN IMPORTED)
set_target_properties(ETC1::ETC1 PROPERTIES IMPORTED_LOCATION ${ETC1_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ETC1_INCLUDE_DIR})
find_package(astcenc REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
