# The menu checker's unit tests. Included from tests/unit/CMakeLists.txt.
list(APPEND QVZ_UNIT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CheckMenuTest.cpp)
list(APPEND QVZ_UNIT_TEST_LIBRARIES qvz_check)
list(APPEND QVZ_UNIT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediumCheckTest.cpp)
