// Log lines of the shared sign-in: their exact form, and whole lines even
// when many threads log at the same moment.
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "signin/log_line.hpp"
#include "test_signin_capture.hpp"

namespace shell {
namespace {

TEST(SigninLog, OneLineWithThePrefixOnStandardError) {
    testing::StderrCapture capture;
    signin_log("start: shared session \xE2\x86\x92 ticket hand-off");
    signin_log("");
    EXPECT_EQ(capture.finish(),
              "[talvo-signin] start: shared session \xE2\x86\x92 ticket hand-off\n"
              "[talvo-signin] \n");
}

TEST(SigninLog, ConcurrentLinesNeverMix) {
    constexpr int kThreads = 12;
    constexpr int kLines = 300;
    testing::StderrCapture capture;
    std::latch go(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Long enough that a line written in pieces would be caught.
            const std::string message = "thread " + std::to_string(t) + " " + std::string(150 + t, 'a' + t);
            go.arrive_and_wait();
            for (int i = 0; i < kLines; ++i) signin_log(message);
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream lines(capture.finish());
    std::map<std::string, int> seen;
    for (std::string line; std::getline(lines, line);) ++seen[line];
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        const std::string expected = "[talvo-signin] thread " + std::to_string(t) + " " + std::string(150 + t, 'a' + t);
        EXPECT_EQ(seen[expected], kLines) << t;
    }
}

}  // namespace
}  // namespace shell
