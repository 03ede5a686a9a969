# The four build-time settings of the shell and the shared sign-in library.
# Everything else (start address, app origin, secret-store service name,
# trusted origins) is derived from them in build_settings.hpp.in.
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

set(_talvo_settings_dir "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in"
               "${_talvo_settings_dir}/talvo/build_settings.hpp" @ONLY)

if(NOT TARGET talvo_build_settings)
  add_library(talvo_build_settings INTERFACE)
  target_include_directories(talvo_build_settings INTERFACE "${_talvo_settings_dir}")
endif()
