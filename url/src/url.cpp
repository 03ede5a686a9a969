/*
 * Turns the parser's finished record into a Url and derives its origin. make_url builds the path
 * first, then the full text from the record, and only then moves the fields out. origin parses
 * again for blob URLs, whose path holds another URL.
 */
#include <url/url.hpp>

#include "special_schemes.hpp"
#include "url_record.hpp"

namespace url {

Url make_url(detail::UrlRecord&& record) {
    Url u;
    u.special_ = detail::is_special_scheme(record.scheme);
    u.opaque_path_ = record.opaque_path.has_value();
    if (record.opaque_path) {
        u.path_ = std::move(*record.opaque_path);
    } else {
        // Each segment brings its own slash: [a, ""] gives "/a/", and an empty list gives no path
        // at all.
        for (const auto& segment : record.path) {
            u.path_.push_back('/');
            u.path_ += segment;
        }
    }

    std::string& href = u.href_;
    href = record.scheme;
    href.push_back(':');
    if (record.host) {
        href += "//";
        // An empty name with a password still writes ":p@"; when both are empty the '@' is
        // dropped.
        if (!record.username.empty() || !record.password.empty()) {
            href += record.username;
            if (!record.password.empty()) {
                href.push_back(':');
                href += record.password;
            }
            href.push_back('@');
        }
        href += *record.host;
        if (record.port) {
            href.push_back(':');
            href += std::to_string(*record.port);
        }
    } else if (!u.opaque_path_ && record.path.size() > 1 && record.path[0].empty()) {
        // Without it "scheme://p" would read back with "p" as the host.
        href += "/.";
    }
    // The "/." goes into href only; path_ stays "//p".
    href += u.path_;
    if (record.query) {
        href.push_back('?');
        href += *record.query;
    }
    if (record.fragment) {
        href.push_back('#');
        href += *record.fragment;
    }

    // These moves must follow the building of href, which reads the same fields.
    u.scheme_ = std::move(record.scheme);
    u.username_ = std::move(record.username);
    u.password_ = std::move(record.password);
    u.host_ = std::move(record.host);
    u.port_ = record.port;
    u.query_ = std::move(record.query);
    u.fragment_ = std::move(record.fragment);
    return u;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // The origin of the URL the blob was made under, when that is one
        // with a tuple origin.
        auto inner = parse(path_);
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return "null";
    }
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
        std::string out = scheme_ + "://" + host_.value_or("");
        if (port_) out += ":" + std::to_string(*port_);
        return out;
    }
    return "null";
}

}  // namespace url
