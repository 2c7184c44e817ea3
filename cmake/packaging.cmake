# What a device installs. scripts/package stages this with `cmake --install`
# and wraps the tree into a .deb, an .rpm and a .tar.gz.
#
# The binary goes to libexec: the agent starts it by its full path, people do
# not, so it stays out of everyone's PATH.
include(GNUInstallDirs)
set(PLUGIN_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/patching-plugin")
if(TARGET patching-plugin)
  install(TARGETS patching-plugin RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/patching-plugin")
endif()
install(FILES README.md packaging/copyright DESTINATION "${PLUGIN_DOC_DIR}")
install(FILES examples/config.json DESTINATION "${PLUGIN_DOC_DIR}/examples")
install(FILES packaging/patching-plugin.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
