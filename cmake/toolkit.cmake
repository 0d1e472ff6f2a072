# The window toolkit: Dear ImGui (Debian's static build, which already holds the
# GLFW and OpenGL 3 backends, imgui_stdlib and imgui_freetype), GLFW and OpenGL.
pkg_check_modules(QUARVEL_IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(QUARVEL_GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(QUARVEL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)

add_library(quarvel_toolkit INTERFACE)
target_link_libraries(quarvel_toolkit INTERFACE
  PkgConfig::QUARVEL_IMGUI PkgConfig::QUARVEL_GLFW OpenGL::GL PkgConfig::QUARVEL_FREETYPE
  Threads::Threads ${CMAKE_DL_LIBS})
