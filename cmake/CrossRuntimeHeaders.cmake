# The headers of the libraries opened at run time, for a cross build.
#
# WebKitGTK and GStreamer are never linked: the program compiles against their
# headers and looks their functions up when it runs (WebKitApi, GstApi). On
# Debian 12 the development packages of WebKitGTK and of GStreamer's base
# plug-ins cannot be installed for another machine beside this machine's own
# (their dependencies are not multi-arch), but the headers they would bring are
# the same files for every machine: those installed for this machine serve.
# GStreamer's core development package does install for the target, and gives
# the target's own configuration header (gstconfig.h).
#
# Sets WEBKIT_INCLUDE_DIRS, WEBKIT_CFLAGS_OTHER, GST_INCLUDE_DIRS and
# GST_CFLAGS_OTHER as pkg_check_modules() does in a native build.

pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(NOT WEBKIT_FOUND)
  find_path(QVZ_WEBKIT_INCLUDE_DIR webkit2/webkit2.h PATH_SUFFIXES webkitgtk-4.1 REQUIRED
    DOC "WebKitGTK 4.1's headers (libwebkit2gtk-4.1-dev)")
  find_path(QVZ_SOUP_INCLUDE_DIR libsoup/soup.h PATH_SUFFIXES libsoup-3.0 REQUIRED
    DOC "libsoup 3's headers (libsoup-3.0-dev)")
  set(WEBKIT_INCLUDE_DIRS ${QVZ_WEBKIT_INCLUDE_DIR} ${QVZ_SOUP_INCLUDE_DIR})
  set(WEBKIT_CFLAGS_OTHER)
endif()

pkg_check_modules(GST IMPORTED_TARGET gstreamer-1.0 gstreamer-audio-1.0 gstreamer-app-1.0)
if(NOT GST_FOUND)
  pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
  # The base plug-ins' headers lie beside the core's, in include/gstreamer-1.0.
  foreach(header gst/audio/audio.h gst/app/gstappsrc.h)
    string(MAKE_C_IDENTIFIER ${header} name)
    find_path(QVZ_GST_${name}_DIR ${header} PATHS ${GST_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED
      DOC "a header of GStreamer's base plug-ins (libgstreamer-plugins-base1.0-dev)")
  endforeach()
endif()
