// Finishing a request of one of the framework's schemes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace loom::detail {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type, std::string body,
                    const HeaderList& headers = {});

}  // namespace loom::detail
