// libcurl, loaded the first time a request is made. Most starts of an
// application make none (no shared record, or sign-in switched off), and
// loading libcurl with its dozen dependencies costs every start tens of
// milliseconds of relocation work before main; opened here, only a start
// that talks to the platform pays it, and on the thread that talks.
#pragma once

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace signin::detail {

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, opened and globally initialised once per process; nullptr
// when it cannot be loaded or initialised. Never unloaded. The first call may
// come from any thread while others run: the opening is guarded by a static's
// initialisation, and libcurl's global initialisation is itself thread-safe
// from 7.84 on (CURL_VERSION_THREADSAFE; Debian 12 has 7.88).
const CurlLibrary* curl_library();

}  // namespace signin::detail
