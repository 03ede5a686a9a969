// Sets environment variables for one test and puts the old values back.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class EnvScope {
public:
    EnvScope() = default;
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    ~EnvScope() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // nullopt unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    // The sign-in directory is the name derived under `tmpdir`: no named
    // directory, no runtime directory, a fixed home.
    void derive_signin_dir_under(const std::string& tmpdir) {
        set("HOME", "/home/user");
        set("TALVO_SIGNIN_DIR", std::nullopt);
        set("XDG_RUNTIME_DIR", std::nullopt);
        set("TMPDIR", tmpdir);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};
