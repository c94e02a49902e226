# The splash's unit tests and the fuzzing of its picture decoder.
# Included from tests/unit/CMakeLists.txt.

list(APPEND QVZ_UNIT_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SplashTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegPictureTest.cpp)

qvz_add_fuzz_target(splash-picture
  FUZZER JpegPictureFuzz.cpp
  SOURCES src/startup/JpegPicture.cpp
  FLAGS -ljpeg)
