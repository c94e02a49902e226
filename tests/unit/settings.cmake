# The launch settings' unit tests and the fuzzing of their profile reader.
# Included from tests/unit/CMakeLists.txt.

list(APPEND QVZ_UNIT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LaunchSettingsTest.cpp)

qvz_add_fuzz_target(settings
  FUZZER ProfileReaderFuzz.cpp
  SOURCES src/settings/LaunchSettings.cpp src/settings/SettingsText.cpp
  FLAGS ${GLIB_CFLAGS} ${GLIB_LDFLAGS})

# The checker's listing of autorun.inf against the launcher's lookups: for any
# bytes they must agree on every [form] key.
qvz_add_fuzz_target(settings-listing
  FUZZER SettingsListingFuzz.cpp
  SOURCES src/settings/LaunchSettings.cpp src/settings/SettingsText.cpp src/settings/MenuFolder.cpp
          src/settings/LinkText.cpp
  FLAGS ${GLIB_CFLAGS} ${GLIB_LDFLAGS})
