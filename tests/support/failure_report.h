// What a failed test shows besides its own message: each program the test
// started (the client, the test server, an X server and its window manager)
// tells its side at the test's first failure, while it is still there to be
// seen: whether it runs or how it ended, what it wrote, its log.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <list>
#include <string>

class failure_report {
  public:
    // tell() is asked at the first failure of a test while this lives.
    explicit failure_report(std::function<std::string()> tell) : tell(std::move(tell)) {
        static bool listening = false;
        if (!listening)
            testing::UnitTest::GetInstance()->listeners().Append(new first_failure_printer);
        listening = true;
        live().push_back(this);
    }
    ~failure_report() { live().remove(this); }
    failure_report(const failure_report &) = delete;
    failure_report &operator=(const failure_report &) = delete;

    // What every live report tells now.
    static std::string now() {
        std::string out;
        for (const failure_report *report : live())
            out += report->tell();
        return out;
    }

  private:
    static std::list<failure_report *> &live() {
        static std::list<failure_report *> reports;
        return reports;
    }

    // Prints the reports once a test, after the failure that gtest has
    // printed just before.
    class first_failure_printer : public testing::EmptyTestEventListener {
        void OnTestStart(const testing::TestInfo &) override { told = false; }
        void OnTestPartResult(const testing::TestPartResult &result) override {
            if (!result.failed() || told || live().empty()) return;
            told = true;
            const std::string text = now();
            std::printf("---- at the test's first failure, the programs it started:\n%s"
                        "---- (end of what the programs show)\n",
                        text.c_str());
            std::fflush(stdout);
        }
        bool told = false;
    };

    std::function<std::string()> tell;
};
