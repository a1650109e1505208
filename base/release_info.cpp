/*
 * Holds the release information as a constant table of numbered strings and looks one up by its
 * number. Entries are grouped by release, each group's identifiers ten apart and the groups oldest
 * first, so a reader that walks the identifiers upward meets the current release last. A
 * compile-time check keeps the table sorted by identifier, and that ordering is what lets the
 * lookup use a binary search instead of a scan.
 */
#include "base/release_info.h"

#include <algorithm>
#include <iterator>

namespace zn {

namespace {

// One table entry: an identifier and a text of the form KEY=value, where each key shown starts
// with a dollar sign.
struct StringResource {
    int id;
    const char* text;
};

// Oldest version first: the last one read is the current release.
constexpr StringResource kStringTable[] = {
    {10000, "$APPDESCRIPTION=QBX Driver - FP HTTP"},
    {10001, "$COPYRIGHT=Copyright (c) 2020-2022 QBX. All rights reserved."},

    {10010, "$VERSION=2.00"},
    {10011, "$AUTHOR=QBX"},
    {10012, "$PTEXT=First release of the fpmate XML driver for RT fiscal printers"},
    {10013, "$PTEXT=Fiscal and non-fiscal receipts, X and Z reports over HTTP"},

    {10020, "$VERSION=2.01"},
    {10021, "$AUTHOR=QBX"},
    {10022, "$PTEXT=VAT and department tables read and written"},

    {10030, "$VERSION=2.02"},
    {10031, "$AUTHOR=QBX"},
    {10032, "$PTEXT=Customer display and cash drawer"},

    {10040, "$VERSION=2.03"},
    {10041, "$AUTHOR=QBX"},
    {10042, "$PTEXT=Electronic journal report and receipt reprint"},

    {10050, "$VERSION=2.04"},
    {10051, "$RELEASEDATE=15/03/2021"},
    {10052, "$AUTHOR=QBX"},
    {10053, "$PTEXT=Refunds and voids checked with the printer before printing"},

    {10060, "$VERSION=2.05"},
    {10061, "$RELEASEDATE=12/04/2021"},
    {10062, "$AUTHOR=QBX"},
    {10063, "$PTEXT=Invoices and economic-activity table"},

    {10070, "$VERSION=2.06"},
    {10071, "$RELEASEDATE=24/05/2021"},
    {10072, "$AUTHOR=QBX"},
    {10073, "$PTEXT=EFT-POS payments through the printer's payment terminal"},

    {10080, "$VERSION=2.07"},
    {10081, "$RELEASEDATE=05/07/2021"},
    {10082, "$AUTHOR=QBX"},
    {10083, "$PTEXT=Receipt text and picture returned on request"},

    {10090, "$VERSION=2.08"},
    {10091, "$RELEASEDATE=13/09/2021"},
    {10092, "$AUTHOR=QBX"},
    {10093, "$PTEXT=RT server signing of receipts"},

    {10100, "$VERSION=2.09"},
    {10101, "$RELEASEDATE=08/11/2021"},
    {10102, "$AUTHOR=QBX"},
    {10103, "$PTEXT=External receipt processor"},

    {10110, "$VERSION=2.10"},
    {10111, "$RELEASEDATE=17/01/2022"},
    {10112, "$AUTHOR=QBX"},
    {10113, "$PTEXT=Receipt-lottery transmission state"},

    {10120, "$VERSION=2.11"},
    {10121, "$RELEASEDATE=14/03/2022"},
    {10122, "$AUTHOR=QBX"},
    {10123, "$PTEXT=RT data files of a period downloaded from the printer"},

    {10130, "$VERSION=2.12"},
    {10131, "$RELEASEDATE=23/05/2022"},
    {10132, "$AUTHOR=QBX"},
    {10133, "$PTEXT=Z report totals taken from the RT data files"},

    {10140, "$VERSION=2.13"},
    {10141, "$RELEASEDATE=18/07/2022"},
    {10142, "$AUTHOR=QBX"},
    {10143, "$PTEXT=Gift cards, vouchers and single-use vouchers"},

    {10150, "$VERSION=2.14"},
    {10151, "$RELEASEDATE=10/10/2022"},
    {10152, "$AUTHOR=QBX"},
    {10153, "$PTEXT=Log files rolled over by size"},
};

// Fails the build if an entry is added out of identifier order, since the lower_bound lookup below
// would then miss entries without any error. A duplicate identifier still passes because is_sorted
// accepts equal neighbours, and the lookup then returns the first of the two.
static_assert(std::is_sorted(std::begin(kStringTable), std::end(kStringTable),
                             [](const StringResource& a, const StringResource& b) { return a.id < b.id; }));

}  // namespace

std::string LoadResourceString(int aId) {
    // Binary search for the first entry whose identifier is not below aId. For 10015, which falls
    // between two groups, it lands on 10020, so only the equality check below separates a near
    // miss from a hit.
    const auto* found = std::lower_bound(std::begin(kStringTable), std::end(kStringTable), aId,
                                         [](const StringResource& aEntry, int aKey) { return aEntry.id < aKey; });
    // An iterator past the end (any aId above 10153) or an entry with another identifier both give
    // an empty string; on a hit the text is copied into a new std::string.
    return found != std::end(kStringTable) && found->id == aId ? found->text : std::string();
}

}  // namespace zn
