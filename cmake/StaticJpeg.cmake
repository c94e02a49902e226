# libjpeg-turbo linked into the executable rather than loaded from the system.
#
# Distributions disagree on the JPEG library's soname: Debian and Fedora ship
# libjpeg.so.62, Ubuntu's default is libjpeg.so.8. A menu built here and
# carried on a disc must not depend on which one the visitor's machine has, so
# the splash decoder comes from libjpeg-turbo's static archive (Debian's
# libjpeg62-turbo-dev installs it). The target keeps the name JPEG::JPEG that
# FindJPEG would give, so the libraries that decode pictures link it unchanged.

find_path(QVZ_JPEG_INCLUDE_DIR NAMES jpeglib.h REQUIRED)
find_library(QVZ_JPEG_STATIC_LIBRARY NAMES libjpeg.a REQUIRED
  DOC "libjpeg-turbo's static archive (libjpeg62-turbo-dev on Debian)")

add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES
  IMPORTED_LOCATION "${QVZ_JPEG_STATIC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QVZ_JPEG_INCLUDE_DIR}")
