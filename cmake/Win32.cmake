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
  "${RC_INPUTS};${CMAKE_CURRENT_SOURCE_DIR}/res/orvane-menu.manifest"
  INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/res)  # STARTPAGE.bin, made at configure time

# Stub programs for the demo disc and the tests: each records its command line and folder.
foreach(stub setup Kestlow orvane record boxtext dpichange)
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
  COMMENT "Making the Windows demo disc in ${CMAKE_BINARY_DIR}/disc")

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The publisher's kit: build-win32/orvane-publisher-kit.zip (the disc's program, the kit's tools,
  # the publisher's guide). Made with every build, so that the kit's own test walks it.
  add_custom_target(publisher-kit ALL
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:orvane-menu> -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
            -DBINARY_DIR=${CMAKE_BINARY_DIR} -DPYTHON=${Python3_EXECUTABLE} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/PublisherKit.cmake
    DEPENDS orvane-menu ${CMAKE_CURRENT_SOURCE_DIR}/cmake/PublisherKit.cmake ${CMAKE_CURRENT_SOURCE_DIR}/tools/PUBLISHER.md
    COMMENT "Making the publisher's kit")
endif()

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
    tests/headless/PointerTest.cpp tests/headless/LayoutHitTest.cpp tests/headless/ActionsTest.cpp
    tests/unit/ButtonsTest.cpp tests/unit/GraphicsTest.cpp tests/unit/PlacementTest.cpp
    tests/win32/Win32RegistryTest.cpp tests/win32/Win32ShellTest.cpp tests/win32/MonitorFitTest.cpp)
  target_link_libraries(headless_tests_win32 PRIVATE orvane_headless orvane_core orvane_win32 gtest_main)
  target_compile_definitions(headless_tests_win32 PRIVATE ORVANE_TEST_START_PAGE="${ORVANE_START_PAGE}")
  target_link_options(headless_tests_win32 PRIVATE ${ORVANE_STATIC})
  target_include_directories(headless_tests_win32 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  # Each Windows build runs its tests under the Wine of its own width, in a prefix of its own,
  # and names them after itself: win32/... for the disc's program, win64/... for the 64-bit one.
  set(WINE ${ORVANE_WINE})  # from the toolchain file
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(WIN win64)
    set(RUN_HERE)
  else()
    set(WIN win32)
    # 32-bit Wine needs 32-bit programs to run, on the kernel or through qemu's emulation
    # (tools/install_deps.sh); where they cannot, these tests skip.
    set(RUN_HERE /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/ia32_probe.py --)
  endif()
  set(E2E ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)

  # A test under Wine: PREFIX is the Wine prefix folder (made by the fixture of the same name),
  # ARCH its kind (win32 or win64), LOADER the Wine that starts the programs. A program that
  # crashes ends there, without Wine's debugger (make_wine_prefix.sh says why). The time allows
  # for one Wine session held up under emulation and started afresh (wine_e2e.py).
  function(orvane_wine_test name prefix arch loader)
    add_test(NAME ${name} COMMAND ${RUN_HERE} ${ARGN})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/${prefix};WINEARCH=${arch};ORVANE_WINE=${loader};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\;winedbg.exe=d"
      FIXTURES_REQUIRED ${WIN}_${prefix} TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK wine)
  endfunction()
  function(orvane_wine_prefix name prefix arch)
    add_test(NAME ${name} COMMAND ${RUN_HERE} ${E2E}/make_wine_prefix.sh ${CMAKE_BINARY_DIR}/${prefix} ${arch})
    # Room for make_wine_prefix.sh to start Wine afresh twice where its first start deadlocks.
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${WIN}_${prefix} TIMEOUT 700 SKIP_RETURN_CODE 77
                         RESOURCE_LOCK wine)
  endfunction()

  orvane_wine_prefix(${WIN}/prefix wineprefix ${WIN})
  orvane_wine_test(${WIN}/headless_tests wineprefix ${WIN} ${WINE} ${WINE} $<TARGET_FILE:headless_tests_win32>)
  set(WINE_CASES first_frame pointer_looks ending_actions opening_actions website errors branded)
  if(WIN STREQUAL win64)
    list(APPEND WINE_CASES registry_view)  # a 64-bit program reads the 64-bit view
  endif()
  foreach(case ${WINE_CASES})
    orvane_wine_test(${WIN}/e2e_wine_${case} wineprefix ${WIN} ${WINE}
                     /usr/bin/python3 ${E2E}/wine_e2e.py ${CMAKE_BINARY_DIR} ${case})
  endforeach()

  # The window on high-DPI desktops: each case sets the desktop's DPI (LogPixels) in a prefix of
  # its own, so that the other tests' prefix always stays at 96.
  orvane_wine_prefix(${WIN}/prefix_dpi wineprefix-dpi ${WIN})
  foreach(case dpi_96 dpi_120 dpi_144 dpi_192 dpi_288 dpi_288_large_screen dpi_change)
    orvane_wine_test(${WIN}/e2e_wine_${case} wineprefix-dpi ${WIN} ${WINE}
                     /usr/bin/python3 ${E2E}/wine_e2e.py ${CMAKE_BINARY_DIR} ${case})
  endforeach()

  # The publisher's branding tool on this build's program (32- or 64-bit alike).
  add_test(NAME ${WIN}/brand_program COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/test_brand_program.py ${CMAKE_BINARY_DIR})
  set_tests_properties(${WIN}/brand_program PROPERTIES TIMEOUT 300)

  if(WIN STREQUAL win32)
    # The publisher's kit as a publisher meets it: the archive unpacked where no compiler is, four
    # paintings and an address to a signed, checked, reproducible disc image.
    add_test(NAME win32/publisher_kit COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/test_publisher_kit.py ${CMAKE_BINARY_DIR})
    set_tests_properties(win32/publisher_kit PROPERTIES TIMEOUT 300)
    # The shipped program's shape: a PE32 i386 GUI program with the system's DLLs only, its
    # manifest and resources; the publisher's disc checker and image on its demo disc. Neither
    # runs the program, so both run on every machine.
    add_test(NAME win32/disc_kit COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/test_disc_kit.py ${CMAKE_BINARY_DIR})
    add_test(NAME win32/program_imports COMMAND ${E2E}/check_pe.sh $<TARGET_FILE:orvane-menu>)
    # A prefix that cannot be made says why, with a stand-in Wine that fails.
    add_test(NAME win32/prefix_failure_is_reported COMMAND /usr/bin/python3 ${E2E}/wine_prefix_test.py)
    # The probe's word on an emulator, from binfmt_misc entries of its own making.
    add_test(NAME win32/ia32_probe COMMAND /usr/bin/python3 ${E2E}/ia32_probe_test.py)
    # The calling conventions as the 32-bit program has them, read from the backend's sources: a
    # look-up or a window procedure without WINAPI/CALLBACK fails here, on every machine, although
    # the 64-bit program, which has one convention, runs well with it. And the check itself, on
    # small sources with each such fault.
    add_test(NAME win32/calling_conventions COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/win32/calling_conventions.py
                                                    --compiler ${CMAKE_CXX_COMPILER})
    add_test(NAME win32/calling_convention_check
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/win32/test_calling_conventions.py ${CMAKE_CXX_COMPILER})
    set_tests_properties(win32/calling_conventions win32/calling_convention_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    # The player's usual system: the 32-bit program on 64-bit Windows, where it reads the
    # registry's 32-bit view (WOW6432Node). A 64-bit prefix of its own.
    orvane_wine_prefix(win32/prefix_wow64 wineprefix-wow64 win64)
    orvane_wine_test(win32/e2e_wow64_registry_view wineprefix-wow64 win64 wine
                     /usr/bin/python3 ${E2E}/wine_e2e.py ${CMAKE_BINARY_DIR} registry_view)
  endif()
endif()
