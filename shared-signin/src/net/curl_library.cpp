/*
 * Loads libcurl at run time and fills a table of function pointers that the rest of the HTTP code
 * calls through. The first caller triggers the load and later callers get the same table, or the
 * same nullptr if that attempt failed.
 */
#include "curl_library.hpp"

#include <dlfcn.h>

namespace signin::detail {
namespace {

// The soname of the ABI the headers describe.
constexpr const char* kCurlSoname = "libcurl.so.4";

// The cast checks nothing, so the name must match the function whose type the slot was declared
// with.
template <class F>
bool bind(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

const CurlLibrary* open_curl() {
    // RTLD_NOW makes an unresolvable dependency fail here, where it can be reported, instead of in
    // the middle of a request.
    void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static CurlLibrary lib;
    decltype(&::curl_global_init) global_init = nullptr;
    const bool bound =
        bind(handle, global_init, "curl_global_init") && bind(handle, lib.easy_init, "curl_easy_init") &&
        bind(handle, lib.easy_cleanup, "curl_easy_cleanup") && bind(handle, lib.easy_setopt, "curl_easy_setopt") &&
        bind(handle, lib.easy_getinfo, "curl_easy_getinfo") && bind(handle, lib.multi_init, "curl_multi_init") &&
        bind(handle, lib.multi_cleanup, "curl_multi_cleanup") &&
        bind(handle, lib.multi_add_handle, "curl_multi_add_handle") &&
        bind(handle, lib.multi_remove_handle, "curl_multi_remove_handle") &&
        bind(handle, lib.multi_perform, "curl_multi_perform") && bind(handle, lib.multi_poll, "curl_multi_poll") &&
        bind(handle, lib.multi_info_read, "curl_multi_info_read") &&
        bind(handle, lib.slist_append, "curl_slist_append") && bind(handle, lib.slist_free_all, "curl_slist_free_all");
    if (!bound || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &lib;
}

}  // namespace

const CurlLibrary* curl_library() {
    // A failure is kept too: nullptr is not retried within this process.
    static const CurlLibrary* const lib = open_curl();
    return lib;
}

}  // namespace signin::detail
