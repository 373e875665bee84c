# The Linux desktop program: build/orvane-menu, and the demo disc it runs from.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# SDL_ttf and fontconfig are loaded by the error box when it first opens: their headers only, no link.
pkg_check_modules(SDL2_TTF REQUIRED SDL2_ttf)
pkg_check_modules(FONTCONFIG REQUIRED fontconfig)

add_executable(orvane-menu
  app/Project1.cpp
  platform/sdl/SdlWindow.cpp
  platform/sdl/SdlTranslate.cpp
  platform/sdl/Fatal.cpp
  platform/sdl/ErrorBox.cpp
  platform/sdl/X11Link.cpp
  platform/sdl/X11Desktop.cpp
  platform/sdl/SdlPlatform.cpp)
find_package(X11 REQUIRED)
target_include_directories(orvane-menu PRIVATE ${SDL2_TTF_INCLUDE_DIRS} ${FONTCONFIG_INCLUDE_DIRS})
target_link_libraries(orvane-menu PRIVATE orvane_core orvane_posix orvane_resources PkgConfig::SDL2 X11::X11 ${CMAKE_DL_LIBS})
target_compile_options(orvane-menu PRIVATE ${ORVANE_WARNINGS})
set_target_properties(orvane-menu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The C++ library linked in: only what the menu uses is loaded, a megabyte less to start.
target_link_options(orvane-menu PRIVATE -static-libstdc++ -static-libgcc)

# The demo disc: build/disc, with stub programs and documents.
add_custom_target(demo-disc ALL
  COMMAND ${CMAKE_COMMAND} -E env ORVANE_START_PAGE=${ORVANE_START_PAGE}
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_demo_disc.sh ${CMAKE_BINARY_DIR}/disc linux $<TARGET_FILE:orvane-menu>
  DEPENDS orvane-menu ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_demo_disc.sh
  COMMENT "Making the demo disc in build/disc")

add_executable(xclose tools/xclose.cpp)
target_link_libraries(xclose PRIVATE X11::X11)
set_target_properties(xclose PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
