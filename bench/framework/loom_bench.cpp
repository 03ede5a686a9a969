// Round trips of the command channel, for comparison with a bare
// custom-scheme POST of the same bodies (bench/bare): a cheap command (median
// and p99 over many calls) and bulk strings page -> native (throughput). The
// page alternates them with the engine's script message channel, as it does
// in the bare window, so that both programs run the same pattern.
//
//   loom_bench URL     loads the benchmark page (bench_page.html?mode=loom,
//                      served by run_bench.py cross-origin isolated, so that
//                      the page's clock has 20 us steps instead of 1 ms),
//                      prints the page's numbers as one JSON object and exits
#include <cstdio>
#include <string>

#include <loom/loom.hpp>

#include "script_echo.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: loom_bench URL\n");
        return 2;
    }
    const std::string address = argv[1];

    loom::Config config;
    config.product_name = "loom-bench";
    config.identifier = "example.loom.bench";
    loom::Capability cap;
    cap.identifier = "bench";
    cap.windows = {"main"};
    // The page's origin: scheme, "://" and host of its address.
    const auto host_end = address.find('/', address.find("://") + 3);
    cap.remote_urls = {address.substr(0, host_end)};
    cap.permissions = {"allow-bench"};
    config.permission_rules = {{"allow-bench", {"ping", "sink", "done"}, false}};
    config.capabilities = {cap};

    auto code = loom::AppBuilder()
                    .command_handler([](loom::Invocation& call) {
                        if (call.command == "ping") {
                            call.reply.resolve(call.args);
                        } else if (call.command == "sink") {
                            auto data = call.required_string("data");
                            call.reply.send(data ? loom::Result<nlohmann::json>(data->size())
                                                 : loom::Result<nlohmann::json>(support::Unexpected(data.error())));
                        } else if (call.command == "done") {
                            std::printf("%s\n", call.args.dump(2).c_str());
                            std::fflush(stdout);
                            call.reply.resolve(nullptr);
                            (void)call.app.exit(call.args.contains("error") ? 1 : 0);
                        } else {
                            return false;
                        }
                        return true;
                    })
                    .setup([&address](loom::App& app) -> loom::Status {
                        loom::WindowParams params;
                        params.label = "main";
                        params.address = loom::ExternalUrl{address};
                        params.title = "loom bench";
                        auto window = app.build_window(std::move(params));
                        if (!window) return support::Unexpected(window.error());
                        return window->with_native_view(bench::add_script_echo);
                    })
                    .run(std::move(config));
    if (!code) {
        std::fprintf(stderr, "loom_bench: %s\n", code.error().message.c_str());
        return 1;
    }
    return *code;
}
