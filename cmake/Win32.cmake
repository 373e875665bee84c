# The disc's Windows program: build-win32/orvane-menu.exe, a statically linked PE32 GUI program,
# with its resources compiled by windres; stub programs and tests that run under Wine.
enable_language(RC)
set(ORVANE_STATIC -static -static-libgcc -static-libstdc++)

add_library(orvane_win32 STATIC
  platform/win32/Win32Window.cpp
  platform/win32/Win32Services.cpp)
target_link_libraries(orvane_win32 PUBLIC orvane_core user32 gdi32 shell32 advapi32)
target_compile_options(orvane_win32 PRIVATE ${ORVANE_WARNINGS})

add_executable(orvane-menu WIN32 app/Project1.cpp platform/win32/Win32Platform.cpp res/resources.rc)
target_link_libraries(orvane-menu PRIVATE orvane_win32)
target_link_options(orvane-menu PRIVATE ${ORVANE_STATIC} -s)
set_target_properties(orvane-menu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_source_files_properties(res/resources.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/res/BITMAP_1.bmp;${CMAKE_CURRENT_SOURCE_DIR}/res/BITMAP_2.bmp;${CMAKE_CURRENT_SOURCE_DIR}/res/BITMAP_3.bmp;${CMAKE_CURRENT_SOURCE_DIR}/res/BITMAP_4.bmp;${CMAKE_CURRENT_SOURCE_DIR}/res/TFORM1.dfm;${CMAKE_CURRENT_SOURCE_DIR}/res/MAINICON.ico;${CMAKE_CURRENT_SOURCE_DIR}/res/orvane-menu.manifest")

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

  # The same headless tests as on Linux, built for Windows: the shared code, only the backend differs.
  set(EMBEDDED ${CMAKE_BINARY_DIR}/EmbeddedResourceData.cpp)
  add_custom_command(OUTPUT ${EMBEDDED}
    COMMAND c++ -std=c++17 -O1 -o ${CMAKE_BINARY_DIR}/embed ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed.cpp
    COMMAND ${CMAKE_BINARY_DIR}/embed ${EMBEDDED} ${ORVANE_RESOURCES}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed.cpp ${CMAKE_CURRENT_SOURCE_DIR}/res/TFORM1.dfm
    COMMENT "Embedding the resources for the headless tests")
  add_library(orvane_resources STATIC platform/EmbeddedResources.cpp ${EMBEDDED})
  target_include_directories(orvane_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(orvane_headless STATIC platform/headless/Headless.cpp)
  target_link_libraries(orvane_headless PUBLIC orvane_core orvane_resources)

  add_executable(headless_tests_win32
    tests/headless/MenuFixture.cpp tests/headless/StartupTest.cpp tests/headless/RegistryLookupTest.cpp
    tests/headless/PointerTest.cpp tests/headless/ActionsTest.cpp
    tests/unit/ButtonsTest.cpp tests/unit/GraphicsTest.cpp tests/unit/PlacementTest.cpp
    tests/win32/Win32RegistryTest.cpp tests/win32/Win32ShellTest.cpp)
  target_link_libraries(headless_tests_win32 PRIVATE orvane_headless orvane_win32 gtest_main)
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
