// An environment table for the rules that take an EnvReader.
#pragma once

#include <map>
#include <string>

#include "locale/env_reader.hpp"

namespace shell::testing {

class FakeEnv {
public:
    FakeEnv() = default;
    FakeEnv(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}

    EnvReader reader() const {
        return [this](const char* name) -> EnvValue {
            auto it = vars_.find(name);
            if (it == vars_.end()) return std::nullopt;
            return std::string_view(it->second);
        };
    }

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace shell::testing
