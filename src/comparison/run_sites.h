#pragma once

#include <cstdint>
#include <string_view>

// Every place where the comparison run calls a service, with the number
// that the message of a fatal error shows for it. One row for each place,
// so that a number and its place cannot drift apart. A place keeps its
// number from release to release, whatever moves in the code around it; a
// new place takes a number of its own, and the number of a place that goes
// is not given again. ROW is called as ROW(number, name).
#define KOLLA_RUN_SITES(ROW)      \
    ROW(1, banner)                \
    ROW(2, commandLine)           \
    ROW(3, openFirstInput)        \
    ROW(4, openSecondInput)       \
    ROW(5, openReport)            \
    ROW(6, firstNameAsText)       \
    ROW(7, secondNameAsText)      \
    ROW(8, alignFirstName)        \
    ROW(9, alignSecondName)       \
    ROW(10, shownNames)           \
    ROW(11, skipAgreeingLines)    \
    ROW(12, firstAtEndBeforeRead) \
    ROW(13, readFirstLine)        \
    ROW(14, secondAtEnd)          \
    ROW(15, readSecondLine)       \
    ROW(16, pairOnScreen)         \
    ROW(17, pairInReport)         \
    ROW(18, firstAtEndAfterPair)  \
    ROW(19, endMessage)           \
    ROW(20, closeFirstInput)      \
    ROW(21, closeSecondInput)     \
    ROW(22, closeReport)

namespace kolla {

#define KOLLA_RUN_SITE_ENUMERATOR(number, name) name = (number),
enum class RunSite : std::uint32_t { KOLLA_RUN_SITES(KOLLA_RUN_SITE_ENUMERATOR) };
#undef KOLLA_RUN_SITE_ENUMERATOR

struct RunSiteRow {
    RunSite site;
    std::string_view name;
};

#define KOLLA_RUN_SITE_ROW(number, name) {RunSite::name, #name},
inline constexpr RunSiteRow runSites[] = {KOLLA_RUN_SITES(KOLLA_RUN_SITE_ROW)};
#undef KOLLA_RUN_SITE_ROW

}  // namespace kolla
