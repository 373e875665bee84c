# The disc's Windows program: build-win32/orvane-menu.exe, a statically linked PE32 GUI program,
# with its resources compiled by windres; stub programs and tests that run under Wine.
enable_language(RC)
set(ORVANE_STATIC -static -static-libgcc -static-libstdc++)

add_library(orvane_win32 STATIC
  platform/win32/Win32Window.cpp
  platform/win32/Win32Services.cpp)
target_link_libraries(orvane_win32 PUBLIC orvane_platform user32 gdi32 shell32 advapi32)
target_compile_options(orvane_win32 PRIVATE ${ORVANE_WARNINGS})

add_executable(orvane-menu WIN32 app/Project1.cpp platform/win32/Win32Platform.cpp res/resources.rc)
target_link_libraries(orvane-menu PRIVATE orvane_core orvane_win32)
target_link_options(orvane-menu PRIVATE ${ORVANE_STATIC} -s)
set_target_properties(orvane-menu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(RC_INPUTS ${ORVANE_RESOURCES})
list(FILTER RC_INPUTS INCLUDE REGEX "/res/")
set_source_files_properties(res/resources.rc PROPERTIES OBJECT_DEPENDS
  "${RC_INPUTS};${CMAKE_CURRENT_SOURCE_DIR}/res/orvane-menu.manifest")

# Stub programs for the demo disc and the tests: each records its command line and folder.
foreach(stub setup Kestlow orvane record boxtext)
  add_executable(stub_${stub} tools/stub_program.cpp)
  target_compile_definitions(stub_${stub} PRIVATE STUB_NAME="${stub}")
  target_link_libraries(stub_${stub} PRIVATE advapi32 user32)
  target_link_options(stub_${stub} PRIVATE ${ORVANE_STATIC})
  set_target_properties(stub_${stub} PROPERTIES OUTPUT_NAME ${stub} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stubs)
endforeach()

add_custom_target(demo-disc ALL
  COMMAND ${CMAKE_COMMAND} -E env ORVANE_START_PAGE=${ORVANE_START_PAGE}
          sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_demo_disc.sh ${CMAKE_BINARY_DIR}/disc win32
             $<TARGET_FILE:orvane-menu> ${CMAKE_BINARY_DIR}/stubs
  DEPENDS orvane-menu stub_setup stub_Kestlow stub_orvane ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_demo_disc.sh
  COMMENT "Making the Windows demo disc in build-win32/disc")

if(ORVANE_TESTS)
  enable_testing()
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # The same headless tests as on Linux, built for Windows: the shared code, only the backend
  # differs. The embedding tool runs on the build machine, so it is built with its compiler.
  include(cmake/Embed.cmake)
  set(EMBED_TOOL ${CMAKE_BINARY_DIR}/embed)
  add_custom_command(OUTPUT ${EMBED_TOOL}
    COMMAND c++ -std=c++17 -O1 -o ${EMBED_TOOL} ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed.cpp
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed.cpp
    COMMENT "Building the resource embedder for the build machine")
  orvane_embed_resources(${EMBED_TOOL} ${EMBED_TOOL})
  add_library(orvane_headless STATIC platform/headless/Headless.cpp)
  target_link_libraries(orvane_headless PUBLIC orvane_platform orvane_resources)

  add_executable(headless_tests_win32
    tests/headless/MenuFixture.cpp tests/headless/StartupTest.cpp tests/headless/RegistryLookupTest.cpp
    tests/headless/PointerTest.cpp tests/headless/ActionsTest.cpp
    tests/unit/ButtonsTest.cpp tests/unit/GraphicsTest.cpp tests/unit/PlacementTest.cpp
    tests/win32/Win32RegistryTest.cpp tests/win32/Win32ShellTest.cpp)
  target_link_libraries(headless_tests_win32 PRIVATE orvane_headless orvane_core orvane_win32 gtest_main)
  target_link_options(headless_tests_win32 PRIVATE ${ORVANE_STATIC})
  target_include_directories(headless_tests_win32 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  set(WINE_TEST_ENV "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEARCH=win32" "WINEDEBUG=-all"
                    "WINEDLLOVERRIDES=mscoree,mshtml=")
  add_test(NAME win32_prefix COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/make_wine_prefix.sh ${CMAKE_BINARY_DIR}/wineprefix)
  set_tests_properties(win32_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 RESOURCE_LOCK wine)
  add_test(NAME win32_headless_tests COMMAND wine $<TARGET_FILE:headless_tests_win32>)
  set_tests_properties(win32_headless_tests PROPERTIES ENVIRONMENT "${WINE_TEST_ENV}" FIXTURES_REQUIRED wine
                       TIMEOUT 300 RESOURCE_LOCK wine)
  # The publisher's disc checker and disc image, on the demo disc and damaged copies of it.
  add_test(NAME win32_disc_kit COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/test_disc_kit.py ${CMAKE_BINARY_DIR})
  add_test(NAME win32_program_imports COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/check_pe.sh $<TARGET_FILE:orvane-menu>)
  foreach(case first_frame pointer_looks ending_actions opening_actions website errors)
    add_test(NAME e2e_wine_${case}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/wine_e2e.py ${CMAKE_BINARY_DIR} ${case})
    set_tests_properties(e2e_wine_${case} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300 RESOURCE_LOCK wine)
  endforeach()
endif()
