# The one rule that carries the files of res/ into a program without a resource section: a
# generated table in orvane_resources. Every build that needs it (the Linux program, the headless
# tests, the Windows build's headless tests) uses this rule, so an art change rebuilds them all.
#   orvane_embed_resources(EMBED-COMMAND EMBED-DEPENDENCY)
function(orvane_embed_resources command dependency)
  set(embedded ${CMAKE_BINARY_DIR}/EmbeddedResourceData.cpp)
  set(files ${ORVANE_RESOURCES})
  list(FILTER files INCLUDE REGEX "/res/")
  add_custom_command(OUTPUT ${embedded}
    COMMAND ${command} ${embedded} ${ORVANE_RESOURCES}
    DEPENDS ${dependency} ${files}
    COMMENT "Embedding the resources of res/")
  add_library(orvane_resources STATIC ${PROJECT_SOURCE_DIR}/platform/EmbeddedResources.cpp ${embedded})
  target_include_directories(orvane_resources PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(orvane_resources PUBLIC orvane_platform)
endfunction()
