// Every end-to-end test runs the program in the locale it sets itself
// (LC_ALL, or a pane's own environment), in the C locale otherwise: the
// locale of whoever started the tests is no part of a run. The programs the
// tests start (tmux, perl, python) inherit the same. LOCPATH stays: it says
// where the locales are, as for a cross build's byte order.

#include <gtest/gtest.h>

#include <cstdlib>

namespace kolla::e2e {
namespace {

class WithoutCallersLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_NUMERIC",
                 "LC_TIME", "LC_MONETARY", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                 "LC_IDENTIFICATION"})
            ::unsetenv(name);
    }
};

[[maybe_unused]] ::testing::Environment* const withoutCallersLocale =
    ::testing::AddGlobalTestEnvironment(new WithoutCallersLocale);

}  // namespace
}  // namespace kolla::e2e
