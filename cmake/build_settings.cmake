# The four build-time settings of the shell and the shared sign-in library.
# Everything else (start address, app origin, secret-store service name,
# trusted origins) is derived from them, here and in build_settings.hpp.in.
include_guard(GLOBAL)

set(TALVO_PLATFORM_DOMAIN "talvo.example" CACHE STRING "Platform domain (parent of the app host)")
set(TALVO_APP_HOST "app.talvo.example" CACHE STRING "App host: serves the panel and the sign-on endpoints")
set(TALVO_OTHER_HOST "www.talvo.example" CACHE STRING "The other named host under the platform domain")
set(TALVO_APP_IDENTIFIER "example.talvo.desktop.brenvale" CACHE STRING "Reverse-DNS application identifier")

# The secret-store service name is the platform domain with its labels in
# reverse order, followed by ".desktop.signin".
string(REPLACE "." ";" _talvo_labels "${TALVO_PLATFORM_DOMAIN}")
list(REVERSE _talvo_labels)
list(JOIN _talvo_labels "." TALVO_PLATFORM_DOMAIN_REVERSED)
set(TALVO_SIGNIN_SERVICE "${TALVO_PLATFORM_DOMAIN_REVERSED}.desktop.signin")
# The built-in start address of the panel.
set(TALVO_PANEL_START_URL "https://${TALVO_APP_HOST}/app/brenvale?standalone=1&sv=1.3.0.12")

set(_talvo_settings_dir "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in"
               "${_talvo_settings_dir}/talvo/build_settings.hpp" @ONLY)
# The same settings for the tests that are not C++: the page-script tests and
# the end-to-end harness read the hosts from here.
set(TALVO_BUILD_SETTINGS_JSON "${_talvo_settings_dir}/talvo/build_settings.json")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.json.in" "${TALVO_BUILD_SETTINGS_JSON}" @ONLY)

if(NOT TARGET talvo_build_settings)
  add_library(talvo_build_settings INTERFACE)
  target_include_directories(talvo_build_settings INTERFACE "${_talvo_settings_dir}")
endif()
