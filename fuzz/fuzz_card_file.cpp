#include "CardRow.h"
#include "CardValueConversions.h"
#include "CodePage.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "Karta_profilaktika_2017.h"
#include "XMLDoc.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A card file made of the fuzzer's bytes, loaded and walked as the import run and the card
// row insert walk it. Only the program's own exceptions are expected; anything else (a
// crash, a sanitizer report, a std:: exception escaping) is a finding.

namespace {

class TNoParams : public ICardRowParams {
public:
    void SetInteger(const char*, std::int32_t) override {}
    void SetSmallInt(const char*, std::int16_t) override {}
    void SetDouble(const char*, double) override {}
    void SetText(const char*, const std::string&) override {}
    void SetDate(const char*, const TDate&) override {}
};

// One in-memory file, rewritten for each input; the loader opens it by its /proc path as
// it opens any card file.
struct TCardFile {
    int fd;
    std::string path;
};

const TCardFile& CardFile()
{
    static const TCardFile file = [] {
        const int fd = ::memfd_create("card.xml", 0);
        if (fd < 0)
            std::abort();
        return TCardFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    return file;
}

void WriteCardFile(const std::uint8_t* data, std::size_t size)
{
    const int fd = CardFile().fd;
    if (::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
}

// The lookups' parameters and the not-found texts of one card, then its row.
void WalkCard(IXMLInquiryCard& card)
{
    const auto patient = card.Get_Patient();
    std::string key = WideToAnsi(patient->Get_EGN().empty() ? patient->Get_PersID_No() : patient->Get_EGN());
    key += WideToAnsi(patient->Get_LNCH()) + WideToAnsi(patient->Get_SS_No()) + WideToAnsi(patient->Get_EHIC_No());
    key += WideToAnsi(card.Get_NumberAmbulSheet());
    HandMadeDate(WideToAnsi(card.Get_DateAmbulSheet()));
    key += WideToAnsi(card.Get_NumberAmbulSheet() + u"/" + card.Get_DateAmbulSheet());
    TNoParams params;
    FillCardRow(card, 1, params);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the opening of the host database leaves them for a run.
    FormatSettings().ShortDateFormat = "yyyy-MM-dd";
    FormatSettings().LongDateFormat = "yyyy-MM-dd";
    FormatSettings().DecimalSeparator = '.';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteCardFile(data, size);
    TXMLDocument document;
    try {
        document.LoadFromFile(CardFile().path);
        const auto practice = GetPractice(document);
        const int doctorCount = practice->Get_Doctor()->GetCount();
        for (int d = 0; d < doctorCount; ++d) {
            const auto doctor = practice->Get_Doctor()->get_item(d);
            // The run ends at the first failure; going on with the next doctor or card reaches
            // more of the document in one input.
            try {
                WideToAnsi(doctor->Get_UIN());
                const int cardCount = doctor->Get_InquiryCard()->GetCount();
                for (int c = 0; c < cardCount; ++c) {
                    try {
                        WalkCard(*doctor->Get_InquiryCard()->get_item(c));
                    } catch (const Exception&) {
                    }
                }
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
