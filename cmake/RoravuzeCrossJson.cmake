# SPDX-License-Identifier: MIT
# nlohmann-json is headers alone, installed for the build machine, and a
# cross build finds no package of it for its target. The build machine's
# package is used from a tree of its own, so that the cross compiler sees
# its headers and none of the build machine's others.
set(roravuze_json_package /usr/share/cmake/nlohmann_json)
if(CMAKE_CROSSCOMPILING AND NOT nlohmann_json_DIR
   AND EXISTS ${roravuze_json_package}/nlohmann_jsonConfig.cmake)
  set(roravuze_json_tree ${PROJECT_BINARY_DIR}/nlohmann-json/usr)
  file(COPY ${roravuze_json_package} DESTINATION ${roravuze_json_tree}/share/cmake)
  file(MAKE_DIRECTORY ${roravuze_json_tree}/include)
  file(CREATE_LINK /usr/include/nlohmann ${roravuze_json_tree}/include/nlohmann SYMBOLIC)
  set(nlohmann_json_DIR ${roravuze_json_tree}/share/cmake/nlohmann_json CACHE PATH
      "The nlohmann-json package for the cross build")
endif()
