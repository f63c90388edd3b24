// Names on standard error as the user pastes them: in each locale, the text
// that the run shows for a name, given to bash and dash in that locale,
// gives the name's bytes again, and it holds no byte that a terminal of the
// locale acts on. Locales that the system may lack are made with localedef
// into a directory of the test's own.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/detached_run.h"
#include "support/environment_variable.h"
#include "support/made_locales.h"

namespace kolla::e2e {
namespace {

using testing::LocaleSource;

// No source for those the system always has.
constexpr LocaleSource localeSources[] = {
    {"C", nullptr, nullptr},
    {"C.UTF-8", nullptr, nullptr},
    {"de_DE.ISO-8859-1", "de_DE", "ISO-8859-1"},
    {"zh_TW.BIG5", "zh_TW", "BIG5"},
    {"ja_JP.SHIFT_JIS", "ja_JP", "SHIFT_JIS"},
    {"zh_CN.GB18030", "zh_CN", "GB18030"},
    {"ja_JP.EUC-JP", "ja_JP", "EUC-JP"},
    // A set of one byte a character that spells letters with C0 bytes, and
    // whose reader in the C library joins a letter with an accent after it.
    {"vi_VN.TCVN5712-1", "vi_VN", "TCVN5712-1"},
};

// What a shell printed with `printf %s TEXT`, TEXT as the run showed it;
// none when the shell is not installed or did not end well.
std::optional<std::string> readBack(const char* shell, const std::string& text)
{
    int pipeEnds[2];
    // Until the fork a failed pipe leaves nothing to close, so an early return is enough here.
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    // The text goes in without quotes of its own, so the shell itself takes the name's quoting
    // apart, as it would for a pasted word. With 'K\xe4se & Brot' shown in single quotes the
    // ampersand stays data; unquoted it would end the command.
    const std::string script = "printf %s " + text;
    const pid_t child = ::fork();
    // The shell inherits LC_ALL and LOCPATH from the test process and so reads the text in the
    // locale under test. If it cannot be started, the child ends with 127, which the status check
    // below turns into no value.
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execlp(shell, shell, "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    // Reading ends once no process holds the pipe's write end, which is why the parent closes its
    // own copy first. Reading comes before waiting, since a shell blocked on a full pipe would not
    // exit.
    for (ssize_t got = 0; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    // A failed fork is noticed here: with the write end closed, the loop above has met the end of
    // the pipe at once, and both cases share one cleanup.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Holds the locales for the whole suite, as making them for each test would repeat the localedef
// work. The pointer is set between suite set-up and tear-down, and both accessors dereference it
// without a check, so they may be called just in that span.
class NamesInShells : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        locales_ = std::make_unique<testing::MadeLocales>(localeSources, "kolla-shell-locales");
    }
    static void TearDownTestSuite() { locales_.reset(); }

    static bool available(const std::string& locale) { return locales_->available(locale); }
    static std::string localePath() { return locales_->localePath(); }

    static inline std::unique_ptr<testing::MadeLocales> locales_;
};

TEST_F(NamesInShells, EveryShownNameIsItsOwnBytesToBashAndDash)
{
    struct Case {
        const char* locale;
        const char* what;
        std::string name;
        std::string shown;
    };
    // Bytes that need an escape are written as three octal digits, so a digit after them stays
    // separate: 9Bh is 2*64 + 3*8 + 3, hence \233, and the name 9Bh 2J is shown as \2332J. In the
    // source that name is split into two literals, because \x would take the 2 as a further hex
    // digit.
    const Case cases[] = {
        {"C", "plain", "Alt-2_x.txt", "Alt-2_x.txt"},
        {"C", "blank, quote, dollar and backslash", "my file's $x\\.txt", "'my file'\\''s $x\\.txt'"},
        {"C", "a name spelt as the escape of another", "$'\\001'", "'$'\\''\\001'\\'"},
        {"C", "the control that it spells", "\x01", "$'\\001'"},
        {"C", "bytes beyond ASCII", "m\xc3\xbcsli.txt", "$'m\\303\\274sli.txt'"},
        {"C.UTF-8", "a letter of the set", "m\xc3\xbcsli.txt", "m\xc3\xbcsli.txt"},
        {"C.UTF-8", "a form of six bytes, 9Bh among them", "\xfc\x9b\x9b\x9b\x9b\x9b",
            "$'\\374\\233\\233\\233\\233\\233'"},
        {"C.UTF-8", "a form of five bytes", "\xf8\x9b\x9b\x9b\x9b", "$'\\370\\233\\233\\233\\233'"},
        {"C.UTF-8", "above U+10FFFF", "\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'"},
        {"C.UTF-8", "a C1 control", "csi\xc2\x9b", "$'csi\\302\\233'"},
        {"C.UTF-8", "a forged line, and a line feed at the end", "x\nkolla: y\n", "$'x\\nkolla: y\\n'"},
        {"de_DE.ISO-8859-1", "a letter of the set", "m\xfcsli.txt", "m\xfcsli.txt"},
        {"de_DE.ISO-8859-1", "a C1 control",
            "\x9b"
            "2J",
            "$'\\2332J'"},
        {"de_DE.ISO-8859-1", "a letter and an ampersand", "K\xe4se & Brot", "'K\xe4se & Brot'"},
        {"zh_TW.BIG5", "a character ending in 5Ch before a control", "\xa5\x5c\x01.txt", "$'\\245\\134\\001.txt'"},
        {"zh_TW.BIG5", "a character ending in 5Ch before a quote", "\xa5\x5c'", "'\xa5\x5c'\\'"},
        {"zh_TW.BIG5", "a character ending in 5Ch, a quote and a control", "\xa5\x5c'\x01", "$'\\245\\134\\'\\001'"},
        {"zh_TW.BIG5", "a character ending in @", "\xa4\x40.txt", "\xa4\x40.txt"},
        {"ja_JP.SHIFT_JIS", "a character ending in 5Ch, its first byte a C1 byte", "\x83\x5c.txt", "$'\\203\\134.txt'"},
        {"ja_JP.SHIFT_JIS", "a character ending in @", "\xe0\x40", "\xe0\x40"},
        {"ja_JP.SHIFT_JIS", "the yen sign of the set, a backslash to the shell", "\\", "'\\'"},
        {"ja_JP.SHIFT_JIS", "a katakana of one byte", "\xb1.txt", "\xb1.txt"},
        {"zh_CN.GB18030", "a character ending in 5Ch", "\xd5\x5c", "'\xd5\x5c'"},
        {"zh_CN.GB18030", "the four bytes of U+0080, a C1 control", "\x81\x30\x81\x30", "$'\\201\\060\\201\\060'"},
        {"zh_CN.GB18030", "two letters", "\xc4\xe3\xba\xc3", "\xc4\xe3\xba\xc3"},
        {"ja_JP.EUC-JP", "a letter", "\xa4\xa2", "\xa4\xa2"},
        {"ja_JP.EUC-JP", "a katakana after 8Eh, a C1 byte", "\x8e\xb1", "$'\\216\\261'"},
        {"ja_JP.EUC-JP", "a letter, a blank and a control", "\xa4\xa2 \x01", "$'\xa4\xa2 \\001'"},
        {"vi_VN.TCVN5712-1", "plain", "alt.txt", "alt.txt"},
        {"vi_VN.TCVN5712-1", "a letter that may take an accent", "\xa8n.txt", "\xa8n.txt"},
        {"vi_VN.TCVN5712-1", "a letter spelt as a C0 byte", "a\x01", "$'a\\001'"},
    };
    // dash before POSIX.1-2024 takes no $'...'; the quotes alone it reads.
    const bool dashEscapes = readBack("dash", "$'\\101'") == "A";
    if (!dashEscapes)
        std::cout << "[ NOTE     ] this dash takes no $'...': it reads back only the names shown without it\n";
    const std::string locales = localePath();
    const testing::EnvironmentVariable localePath{"LOCPATH", locales.c_str()};
    TemporaryDirectory directory;
    // The second input exists and the named first one does not, so the run ends with the error
    // that shows the name.
    directory.write("b.txt", "x\r\n");
    std::string missing;
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.locale) + ", " + entry.what);
        if (!available(entry.locale)) {
            // The loop goes on, so one missing locale does not hide the results of the others.
            missing += std::string(" ") + entry.locale;
            continue;
        }
        // Lives to the end of this pass, so the run and both shells below see the same locale.
        // That matters for A5h 5Ch in BIG5, whose second byte would be a backslash in another set.
        const testing::EnvironmentVariable locale{"LC_ALL", entry.locale};

        const DetachedResult result = runDetached(directory.path(), {entry.name, "b.txt"});

        EXPECT_EQ(result.exitCode, 53);
        const std::string prefix = "kolla: ";
        const std::string suffix = ": file not found (error 53)\n";
        ASSERT_TRUE(result.standardError.starts_with(prefix) && result.standardError.ends_with(suffix))
            << result.standardError;
        // For the name a, 01h the message has 43 bytes; less 7 for the prefix and 28 for the
        // suffix, the 8 of $'a\001' remain.
        const std::string shown =
            result.standardError.substr(prefix.size(), result.standardError.size() - prefix.size() - suffix.size());
        EXPECT_EQ(shown, entry.shown);
        // In UTF-8 the bytes 80h to 9Fh are ordinary continuation bytes, so they are refused just
        // in the other locales.
        const bool utf8 = std::string_view{entry.locale}.ends_with("UTF-8");
        for (const char byte : shown) {
            // Where char is signed, 9Bh would be negative and fall below 20h, as would every
            // letter beyond ASCII.
            const auto value = static_cast<unsigned char>(byte);
            EXPECT_FALSE(value < 0x20 || value == 0x7f || (!utf8 && value >= 0x80 && value < 0xa0))
                << "byte " << int{value};
        }
        // A shell that gave no value compares unequal to any name, so a missing bash fails here.
        EXPECT_EQ(readBack("bash", shown), entry.name) << "bash";
        // The search goes by the two characters alone. The name $'\001' is shown in plain quotes
        // as '$'\''\001'\', yet it contains them and is left out too when dash takes no escapes.
        if (dashEscapes || shown.find("$'") == std::string::npos) {
            EXPECT_EQ(readBack("dash", shown), entry.name) << "dash";
        }
    }
    // Comes after the loop, so the locales at hand have been checked, and a failure among them
    // still counts as a failure.
    if (!missing.empty())
        GTEST_SKIP() << "cannot be made here (localedef and the package locales):" << missing;
}

}  // namespace
}  // namespace kolla::e2e
