# Fails the build when a file includes a layer it must not know. Run as
#   cmake -DSOURCE_DIR=... -P cmake/CheckLayers.cmake
# The layers, from the bottom: platform/ (the services' interfaces and shared pieces), the class
# library platform/vcl/, the model menu/, the window class app/; the backends sit beside the
# class library and only the program's entry, or the build, chooses one.
set(RULES
  # folder                 allowed include prefixes (besides standard and system headers)
  "menu|menu/"
  "platform/vcl|platform/vcl/,platform/Platform.h"
  "app|app/,menu/,platform/vcl/,platform/Platform.h"
  "platform/headless|platform/headless/,platform/Platform.h,platform/MemoryRegistry.h,platform/EmbeddedResources.h"
  "platform/posix|platform/posix/,platform/Platform.h,platform/MemoryRegistry.h"
  "platform/sdl|platform/sdl/,platform/Platform.h,platform/Placement.h,platform/Desktop.h,platform/Scale.h,platform/vcl/Graphics.h,platform/EmbeddedResources.h,platform/posix/"
  "platform/win32|platform/win32/,platform/Platform.h,platform/Placement.h,platform/Desktop.h,platform/Scale.h")
set(problems "")
foreach(rule ${RULES})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
      if(NOT name MATCHES "/")
        continue()  # a file of the same folder
      endif()
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${name}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
        string(APPEND problems "  ${rel} includes ${name}, which ${folder}/ must not know\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Layers crossed:\n${problems}")
endif()
