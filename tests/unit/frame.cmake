# The main window frame's unit tests and the fuzzing of its theme file reader.
# Included from tests/unit/CMakeLists.txt.

list(APPEND QVZ_UNIT_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FrameTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThemeFileTest.cpp)

qvz_add_fuzz_target(theme
  FUZZER ThemeFileFuzz.cpp
  SOURCES src/mainwindow/ThemeFile.cpp src/mainwindow/SkinStyles.cpp src/settings/SettingsText.cpp
  FLAGS ${GLIB_CFLAGS} ${GLIB_LDFLAGS})
