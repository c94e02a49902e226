# The window icon's unit tests and the fuzzing of its decoder.
# Included from tests/unit/CMakeLists.txt.

list(APPEND QVZ_UNIT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowIconTest.cpp)

qvz_add_fuzz_target(window-icon
  FUZZER IconPictureFuzz.cpp
  SOURCES src/startup/IconPicture.cpp src/startup/PngPicture.cpp)
