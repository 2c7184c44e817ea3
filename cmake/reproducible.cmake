# Builds of one commit in different folders give the same bytes: the
# folders are cut from __FILE__, assertions and debug information, so call
# stacks name source files relative to the source root ("src/main.cc").
# The build folder comes second so that it wins for files generated inside
# a build folder that sits in the source tree.
add_compile_options(
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
  "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
