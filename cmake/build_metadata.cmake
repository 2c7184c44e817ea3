# Build metadata: the metadata JSON text, the compile date and the commit
# identifier, compiled into one generated file (build_info.cc) that defines
# the functions of common/app/build_info.h.
#
# Overrides, as cache variables (-D...):
#   PLUGIN_METADATA_FILE  the metadata JSON file (default common/app/metadata.json)
#   PLUGIN_COMPILE_DATE   the compile date text, RFC 1123 with a numeric zone
#                         (default: SOURCE_DATE_EPOCH in UTC when that is set in
#                         the environment of the build, else the time
#                         build_info.cc is generated, `date -R`)
#   PLUGIN_BUILD_SHA      the commit identifier; -DPLUGIN_BUILD_SHA= gives an
#                         empty one (default: `git rev-parse HEAD` of the source
#                         tree, empty outside a git checkout)
#
# A small script runs on every build and rewrites build_info.cc only when the
# metadata file, the commit or an override changed, so an ordinary rebuild
# compiles nothing new and a new commit recompiles one file. The compile date
# is taken whenever the file is rewritten.

set(PLUGIN_METADATA_FILE "${CMAKE_SOURCE_DIR}/common/app/metadata.json"
    CACHE FILEPATH "Metadata JSON compiled into the binary")
set(_plugin_build_metadata_script "${CMAKE_CURRENT_LIST_DIR}/write_build_info.cmake")

function(plugin_add_build_metadata target)
  set(out "${CMAKE_BINARY_DIR}/generated/build_info.cc")
  set(args
      -DOUTPUT=${out}
      -DMETADATA_FILE=${PLUGIN_METADATA_FILE}
      -DSOURCE_DIR=${CMAKE_SOURCE_DIR})
  # Set only when given, so that "given but empty" differs from "not given".
  if(DEFINED PLUGIN_COMPILE_DATE)
    list(APPEND args "-DCOMPILE_DATE_OVERRIDE=${PLUGIN_COMPILE_DATE}" -DCOMPILE_DATE_GIVEN=ON)
  endif()
  if(DEFINED PLUGIN_BUILD_SHA)
    list(APPEND args "-DBUILD_SHA_OVERRIDE=${PLUGIN_BUILD_SHA}" -DBUILD_SHA_GIVEN=ON)
  endif()
  add_custom_target(${target}_build_info
    COMMAND ${CMAKE_COMMAND} ${args} -P ${_plugin_build_metadata_script}
    BYPRODUCTS ${out}
    COMMENT "Checking build metadata"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  add_dependencies(${target} ${target}_build_info)
endfunction()
