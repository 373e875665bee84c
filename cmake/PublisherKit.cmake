# Makes the publisher's kit, one archive that unpacks into orvane-publisher-kit/: the disc's
# program as built, the kit's tools (Python, no compiled helper) and the publisher's guide.
#   cmake -DPROGRAM=... -DSOURCE_DIR=... -DBINARY_DIR=... -DPYTHON=... -P cmake/PublisherKit.cmake
# The archive's time stamps are the program's, so that the same build gives the same bytes.
set(KIT_TOOLS
  brand_program.py     # four paintings and an address into the program, signed if asked
  compile_sheets.py    # the paintings' checks, the guide and the preview
  check_disc.py        # is the disc folder complete?
  make_disc_image.sh   # the ISO image
  disc_image.py
  start_page.py        # the rule for the address
  menu_program.py      # the program's resources
  menu_layout.py       # what the tools know of the menu (menu_layout.json in the kit)
  sheet_format.py
  stops.py)
set(stage ${BINARY_DIR}/publisher-kit)
set(kit ${stage}/orvane-publisher-kit)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${kit}/tools)
file(COPY_FILE ${PROGRAM} ${kit}/orvane-menu.exe)
file(COPY_FILE ${SOURCE_DIR}/tools/PUBLISHER.md ${kit}/README.md)
foreach(tool ${KIT_TOOLS})
  file(COPY ${SOURCE_DIR}/tools/${tool} DESTINATION ${kit}/tools)
endforeach()
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/menu_layout.py --write ${kit}/tools/menu_layout.json
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the kit's menu_layout.json could not be written")
endif()
file(TIMESTAMP ${PROGRAM} stamp "%Y-%m-%d %H:%M:%S" UTC)
file(GLOB_RECURSE entries RELATIVE ${stage} ${kit}/*)
list(SORT entries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${BINARY_DIR}/orvane-publisher-kit.zip.new --format=zip
                        "--mtime=${stamp} UTC" ${entries}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the kit's archive could not be written")
endif()
file(RENAME ${BINARY_DIR}/orvane-publisher-kit.zip.new ${BINARY_DIR}/orvane-publisher-kit.zip)
message(STATUS "The publisher's kit: ${BINARY_DIR}/orvane-publisher-kit.zip")
