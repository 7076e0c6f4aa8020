# The program's start with something other than a settings file at
# endpoints.ini, on a display of its own. Included from tests/CMakeLists.txt
# after add_window_test and the harness are defined.
add_executable(settings_file_tests ${CMAKE_CURRENT_LIST_DIR}/SettingsFileTest.cpp)
target_link_libraries(settings_file_tests PRIVATE gui_harness GTest::gtest_main)
add_window_test(SettingsFile $<TARGET_FILE:settings_file_tests> NOT_ON_WAYLAND ${MESSAGE_BOX_CASES})
