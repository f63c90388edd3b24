#pragma once

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace kolla::testing {

// A locale as localedef takes it: its name, its source and its character
// set; no source for those the system always has, or that cannot exist.
struct LocaleSource {
    const char* name;
    const char* source;
    const char* charmap;
};

// The locales of a test, made with localedef into a folder of the test's
// own, so that none depends on what the machine has installed; the folder
// goes with the object.
class MadeLocales {
public:
    MadeLocales(std::span<const LocaleSource> sources, const std::string& folderPrefix) : sources_(sources)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (folderPrefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        directory_ = pattern;
        for (const LocaleSource& locale : sources_) {
            if (locale.source == nullptr)
                continue;
            // A compiled locale is taken only in the byte order of the
            // program, which an emulated run need not share with localedef.
            const char* const byteOrder = std::endian::native == std::endian::big ? " --big-endian" : "";
            const std::string command = std::string("localedef -c") + byteOrder + " -i " + locale.source + " -f " +
                locale.charmap + " '" + (directory_ / locale.name).string() + "' >/dev/null 2>&1";
            // localedef warns of some sets (Shift_JIS spells a yen sign where
            // ASCII has the backslash) and still makes the locale.
            if (std::system(command.c_str()) != 0 && !std::filesystem::exists(directory_ / locale.name / "LC_CTYPE"))
                std::filesystem::remove_all(directory_ / locale.name);
        }
    }

    ~MadeLocales()
    {
        std::error_code ignored;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ignored);
    }

    MadeLocales(const MadeLocales&) = delete;
    MadeLocales& operator=(const MadeLocales&) = delete;

    // Whether a test may use the locale: made here, or one the system has.
    bool available(std::string_view name) const
    {
        for (const LocaleSource& source : sources_) {
            if (name == source.name && source.source != nullptr)
                return !directory_.empty() && std::filesystem::exists(directory_ / name / "LC_CTYPE");
        }
        return true;
    }

    // LOCPATH for a run: these locales, then those given to the whole run,
    // then the system's.
    std::string localePath() const
    {
        const char* const given = std::getenv("LOCPATH");
        return directory_.string() + ":" + (given != nullptr ? std::string(given) + ":" : "") + "/usr/lib/locale";
    }

private:
    std::span<const LocaleSource> sources_;
    std::filesystem::path directory_;
};

}  // namespace kolla::testing
