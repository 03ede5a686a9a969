// The failure type of every sign-in operation.
#pragma once

#include <string>
#include <utility>

namespace signin {

struct SigninError {
    enum class Kind { Busy, Refused, NoVault, Other } kind;
    std::string text;

    // "busy", "refused", "no-vault", or the text of an Other.
    std::string code() const {
        switch (kind) {
            case Kind::Busy:
                return "busy";
            case Kind::Refused:
                return "refused";
            case Kind::NoVault:
                return "no-vault";
            case Kind::Other:
                return text;
        }
        return text;
    }

    static SigninError busy() { return {Kind::Busy, "busy"}; }
    static SigninError refused() { return {Kind::Refused, "refused"}; }
    static SigninError no_vault() { return {Kind::NoVault, "no-vault"}; }
    static SigninError other(std::string text) { return {Kind::Other, std::move(text)}; }
};

}  // namespace signin
