// Other clients of the secret store, writing and reading items the way a
// sibling application would: secret-tool and Python's keyring.
#pragma once

#include <string>
#include <vector>

#include "run_command.hpp"

inline const char* const kPython = "/usr/bin/python3";

// secret-tool store: the secret comes from standard input, byte for byte.
inline bool secret_tool_store(const std::vector<std::string>& attributes, const std::string& secret,
                              const std::string& collection = {}) {
    std::vector<std::string> args{"secret-tool", "store", "--label=sibling item"};
    if (!collection.empty()) args.push_back("--collection=" + collection);
    args.insert(args.end(), attributes.begin(), attributes.end());
    return run_command(args, secret).status == 0;
}

// Every item with these attributes, as secret-tool prints them.
inline std::string secret_tool_search(const std::vector<std::string>& attributes) {
    std::vector<std::string> args{"secret-tool", "search", "--all", "--unlock"};
    args.insert(args.end(), attributes.begin(), attributes.end());
    return run_command(args).out;
}

inline void secret_tool_clear(const std::vector<std::string>& attributes) {
    std::vector<std::string> args{"secret-tool", "clear"};
    args.insert(args.end(), attributes.begin(), attributes.end());
    // clear removes one match per call in some versions; repeat until none is left.
    for (int i = 0; i < 20 && !secret_tool_search(attributes).empty(); ++i) run_command(args);
}

inline std::size_t count_items(const std::string& search_output) {
    std::size_t count = 0;
    for (std::size_t at = search_output.find("\n[/"); at != std::string::npos;
         at = search_output.find("\n[/", at + 1)) {
        ++count;
    }
    if (search_output.starts_with("[/")) ++count;
    return count;
}

// Python keyring's Secret Service backend, as a sibling written in Python
// would store the record: attributes service, username and application only.
// The statement sees the arguments as sys.argv[1:].
inline CommandResult python_keyring(const std::string& statement, const std::vector<std::string>& args) {
    std::vector<std::string> argv{kPython, "-c", "import sys, keyring\n" + statement};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, {}, {"PYTHON_KEYRING_BACKEND=keyring.backends.SecretService.Keyring"});
}
