/*
 * Generates the benchmark's two inputs: an XML file of cards and a host database whose rows match
 * them. Small functions turn a card or doctor index into a number, date or text; AppendCard walks
 * the leaf table in order and writes one element per leaf, and WriteCardFile nests the cards under
 * their doctors. MakeHostDatabase does not call those functions but repeats their formulas in SQL
 * that loops on the server, so a change to a prefix, a width or the date rule must be made in both
 * places. It fills the tables first, then moves the key generators past the rows, and computes
 * index statistics last.
 */
#include "BenchData.h"

#include "HostDatabase.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Fills with zeros on the left up to the given width: Padded(42, 9) gives "000000042". A value
// that already has more digits comes back whole, not cut.
std::string Padded(long long value, std::size_t digits)
{
    std::string text = std::to_string(value);
    return text.size() < digits ? std::string(digits - text.size(), '0') + text : text;
}

// The same, in the host database's procedure language.
std::string SqlPadded(const std::string& expression, std::size_t digits)
{
    // LPAD works on text, hence the cast; 20 characters hold any 64-bit integer with its sign.
    // LPAD cuts a longer text to the width while Padded keeps it, so the two agree only while the
    // value fits in the given digits.
    return "LPAD(CAST(" + expression + " AS VARCHAR(20)), " + std::to_string(digits) + ", '0')";
}

constexpr int kDaysInYear = 365; // 2017 is no leap year
// Adding a whole number to a DATE in SQL moves it by that many days, so this plus MOD(i, 365)
// names the same day as SheetDate(i).
constexpr const char* kFirstDay = "DATE '2017-01-01'";

std::string TwoDigits(int v) { return Padded(v, 2); }

// Card i's free texts that no lookup reads.
std::string TextLeaf(const char* tag, int i)
{
    // As a std::string the tag is compared by its characters; comparing the const char* itself
    // would compare addresses.
    const std::string t = tag;
    if (t == "Given") return "Мария";
    if (t == "Sur") return "Георгиева";
    if (t == "Family") return "Петрова";
    if (t == "COUNTRYCODE") return "BG";
    if (t == "COUNTRYIDNO") return "ID-" + std::to_string(i);
    if (t == "Type_CERTIFICATE") return "S1";
    if (t == "DateIssue") return "2016-05-20";
    if (t == "DateFrom") return "2017-02-01";
    if (t == "DateTo") return "2017-11-30";
    if (t == "PersID_No") return "PID-" + std::to_string(i);
    if (t == "RZOK") return "22";
    if (t == "ZdrRajon") return "07";
    if (t == "UINH_S") return "2000000022";
    if (t == "FullNameH_S") return "Д-р Елена Стоянова";
    if (t == "EGN") return CardEgn(i);
    if (t == "LNCH") return CardLnch(i);
    if (t == "SS_No") return CardSsNo(i);
    if (t == "EHIC_No") return CardEhicNo(i);
    if (t == "NumberAmbulSheet") return SheetNumber(i);
    if (t == "DateAmbulSheet") return SheetDateText(i);
    // A text leaf added to CardLeaves without a line here stops the generation instead of putting
    // an empty element in the card file.
    throw std::logic_error(std::string("no text for leaf ") + tag);
}

// k must be the leaf's index in CardLeaves, because the value functions compute from it.
std::string LeafText(const TLeaf& leaf, int i, std::size_t k)
{
    switch (leaf.Kind) {
    case TLeafKind::Text:
        return TextLeaf(leaf.Tag, i);
    case TLeafKind::Boolean:
        return BooleanLeaf(i, k) ? "true" : "false";
    case TLeafKind::Integer:
        return std::to_string(IntegerLeaf(i, k));
    case TLeafKind::Double: {
        // Tenths, written exactly as the value DoubleLeaf gives.
        const int tenths = static_cast<int>(DoubleLeaf(i, k) * 10 + 0.5);
        // The product with 10 can fall just under a whole number, so the 0.5 added before the cut
        // to int restores the right tenths. Card 1, leaf 23: (11 + 391) % 1000 is 402, DoubleLeaf
        // gives 40.2, and the text is "40.2".
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    }
    }
    return {};
}

const char* GroupTag(TLeafGroup group)
{
    switch (group) {
    case TLeafGroup::Patient: return "Patient";
    case TLeafGroup::HiredSubst: return "Hired_Subst";
    case TLeafGroup::AnamnesisPersonaly: return "AnamnesisPersonaly";
    case TLeafGroup::AnamnesisFamily: return "AnamnesisFamily";
    case TLeafGroup::BiometricData: return "BiometricData";
    case TLeafGroup::MDI: return "MDI";
    // No tag: these leaves stand directly under InquiryCard, and AppendCard takes the null as "no
    // group open".
    case TLeafGroup::Card: return nullptr;
    }
    return nullptr;
}

// Appends one whole card to out. A group element opens at the first leaf of a run with the same
// group and closes when the group changes, so a group's leaves must stay adjacent in CardLeaves;
// split up, they would give the same element twice in a card.
void AppendCard(std::string& out, int i)
{
    out += "    <InquiryCard>\n";
    const std::vector<TLeaf>& leaves = CardLeaves();
    const char* open = nullptr;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const char* group = GroupTag(leaves[k].Group);
        // Compares pointers, not text: GroupTag returns one literal per group, and null for the
        // card's own leaves.
        if (group != open) {
            if (open)
                out += "      </" + std::string(open) + ">\n";
            if (group)
                out += "      <" + std::string(group) + ">\n";
            open = group;
        }
        const std::string indent = group ? "        " : "      ";
        // Values go in without XML escaping, so no leaf text may contain characters such as & or
        // <.
        out += indent + "<" + leaves[k].Tag + ">" + LeafText(leaves[k], i, k) + "</" + leaves[k].Tag + ">\n";
    }
    // Needed only when the table ends inside a group; its last leaves now belong to the card
    // itself, so open is null here.
    if (open)
        out += "      </" + std::string(open) + ">\n";
    out += "    </InquiryCard>\n";
}

// Closes the file when an exception leaves WriteCardFile; the normal path releases the pointer and
// checks the close itself.
struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// Counts from 1, as the DOCTOR rows do: doctor 0 has "1000000001" and ID 1.
std::string DoctorUin(int d) { return "1" + Padded(d + 1, 9); }
// The leading digit keeps the number ranges apart: 7 here, 8 in CardLnch, 5 for the unrelated host
// patients. Card 42 has "7000000042".
std::string CardEgn(int i) { return "7" + Padded(i, 9); }
std::string CardLnch(int i) { return "8" + Padded(i, 9); }
std::string CardSsNo(int i) { return "SS" + Padded(i, 10); }
std::string CardEhicNo(int i) { return "8010" + Padded(i, 16); }
// An int has at most ten digits, so these twelve start with 0 and cannot equal an unrelated
// sheet's number, which starts with 9.
std::string SheetNumber(int i) { return Padded(i, 12); }

TDate SheetDate(int i)
{
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int day = i % kDaysInYear;
    int month = 0;
    // Takes off whole months until the rest lies within one. The month lengths add up to 365 and
    // day starts below that, so the loop stops inside the table. Card 59: 59 - 31 = 28, then 28 -
    // 28 = 0, which is 1 March.
    while (day >= kMonthDays[month])
        day -= kMonthDays[month++];
    return TDate{2017, static_cast<std::uint16_t>(month + 1), static_cast<std::uint16_t>(day + 1)};
}

std::string SheetDateText(int i)
{
    const TDate date = SheetDate(i);
    return std::to_string(date.Year) + "-" + TwoDigits(date.Month) + "-" + TwoDigits(date.Day) + "T10:30:00";
}

const std::vector<TLeaf>& CardLeaves()
{
    using G = TLeafGroup;
    using K = TLeafKind;
    // A row's position feeds the Boolean, integer and double formulas, so inserting or moving a
    // row changes the values of the leaves that shift.
    static const std::vector<TLeaf> leaves = {
        {G::Patient, "EGN", K::Text, false},
        {G::Patient, "Given", K::Text, false},
        {G::Patient, "Sur", K::Text, false},
        {G::Patient, "Family", K::Text, false},
        {G::Patient, "Sex", K::Boolean, false},
        {G::Patient, "AgeOld", K::Integer, false},
        {G::Patient, "LNCH", K::Text, false},
        {G::Patient, "SS_No", K::Text, false},
        {G::Patient, "COUNTRYCODE", K::Text, false},
        {G::Patient, "COUNTRYIDNO", K::Text, false},
        {G::Patient, "Type_CERTIFICATE", K::Text, false},
        {G::Patient, "DateIssue", K::Text, false},
        {G::Patient, "DateFrom", K::Text, false},
        {G::Patient, "DateTo", K::Text, false},
        {G::Patient, "EHIC_No", K::Text, false},
        {G::Patient, "PersID_No", K::Text, false},
        {G::Patient, "RZOK", K::Text, false},
        {G::Patient, "ZdrRajon", K::Text, false},
        {G::HiredSubst, "H_S", K::Boolean, false},
        {G::HiredSubst, "UINH_S", K::Text, false},
        {G::HiredSubst, "FullNameH_S", K::Text, false},
        {G::Card, "NumberAmbulSheet", K::Text, false},
        {G::Card, "DateAmbulSheet", K::Text, false},
        {G::AnamnesisPersonaly, "CigaretesCount71", K::Double, true},
        {G::AnamnesisPersonaly, "SedentaryLife02", K::Boolean, true},
        {G::AnamnesisPersonaly, "Adenoma61", K::Boolean, true},
        {G::AnamnesisPersonaly, "Polyp62", K::Boolean, true},
        {G::AnamnesisPersonaly, "ColorectalCarcinoma21", K::Boolean, true},
        {G::AnamnesisPersonaly, "Crohn63", K::Boolean, true},
        {G::AnamnesisPersonaly, "Colitis64", K::Boolean, true},
        {G::AnamnesisPersonaly, "CeliacDisease25", K::Boolean, true},
        {G::AnamnesisPersonaly, "Type1Diabetes65", K::Boolean, true},
        {G::AnamnesisPersonaly, "Type2Diabetes09", K::Boolean, true},
        {G::AnamnesisPersonaly, "Dyslipidaemia11", K::Boolean, true},
        {G::AnamnesisPersonaly, "FruitsVegetables66", K::Boolean, true},
        {G::AnamnesisPersonaly, "Antihipertenzivni67", K::Boolean, true},
        {G::AnamnesisPersonaly, "Prediabetic10", K::Boolean, true},
        {G::AnamnesisPersonaly, "PregnancyChildbirth68", K::Boolean, true},
        {G::AnamnesisPersonaly, "ProlongedHRT04", K::Boolean, true},
        {G::AnamnesisPersonaly, "Immunosuppressed15", K::Boolean, true},
        {G::AnamnesisPersonaly, "HPVvaksina69", K::Boolean, true},
        {G::AnamnesisPersonaly, "WomenCancers18", K::Boolean, true},
        {G::AnamnesisPersonaly, "BenignMammary19", K::Boolean, true},
        {G::AnamnesisPersonaly, "Menarche07", K::Boolean, true},
        {G::AnamnesisPersonaly, "Pregnancy08", K::Boolean, true},
        {G::AnamnesisPersonaly, "DynamismPSA28", K::Boolean, true},
        {G::AnamnesisFamily, "DiabetesRelativesSecond70", K::Boolean, true},
        {G::AnamnesisFamily, "DiabetesRelatives31", K::Boolean, true},
        {G::AnamnesisFamily, "IllnessIBS_MSB29", K::Boolean, true},
        {G::AnamnesisFamily, "NeoCervix32", K::Boolean, true},
        {G::AnamnesisFamily, "NeoRektosigmoide35", K::Boolean, true},
        {G::AnamnesisFamily, "RelativesBreast33", K::Boolean, true},
        {G::AnamnesisFamily, "ProstateCarcinoma38", K::Boolean, true},
        {G::BiometricData, "bdHeight39", K::Integer, true},
        {G::BiometricData, "bdWeight40", K::Integer, true},
        {G::BiometricData, "bdGirtWaist44", K::Integer, true},
        {G::BiometricData, "bdSystolno42", K::Integer, true},
        {G::BiometricData, "bdDiastolno43", K::Integer, true},
        {G::BiometricData, "bdITM41", K::Double, true},
        {G::MDI, "mdiTH46", K::Double, true},
        {G::MDI, "mdiHDL50", K::Double, true},
        {G::MDI, "mdiTG47", K::Double, true},
        {G::MDI, "mdiNonHDL73", K::Double, true},
        {G::MDI, "mdiLDL45", K::Double, true},
        {G::MDI, "mdiGlucose48", K::Double, true},
        {G::MDI, "mdiPSA49", K::Double, true},
        {G::Card, "SCORE", K::Integer, true},
        {G::Card, "FINDRISK", K::Integer, true},
        {G::Card, "IsFull", K::Boolean, true},
    };
    return leaves;
}

// False for every third sum of card and leaf index, so both values occur within a card and, for
// one leaf, across cards.
bool BooleanLeaf(int i, std::size_t k) { return (i + static_cast<int>(k)) % 3 != 0; }

// Stays within 40 to 189. Card 1, leaf 5: 40 + (7 + 65) % 150 = 112.
std::int32_t IntegerLeaf(int i, std::size_t k) { return 40 + (i * 7 + static_cast<int>(k) * 13) % 150; }

// Gives 0.0 to 99.9 in steps of a tenth; LeafText relies on there being a single decimal.
double DoubleLeaf(int i, std::size_t k) { return ((i * 11 + static_cast<int>(k) * 17) % 1000) / 10.0; }

void WriteCardFile(const std::string& path, const TBenchLayout& layout)
{
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Practice>\n"
                      "  <PracticeCode>2201000001</PracticeCode>\n"
                      "  <PracticeName>АИПМП Здраве-Тест ЕООД</PracticeName>\n"
                      "  <DateFrom>2017-01-01</DateFrom>\n"
                      "  <DateTo>2017-12-31</DateTo>\n";
    // Writes out what has gathered and empties the buffer. Called after every card, it keeps the
    // memory used near the size of one card, whatever the card count.
    auto flush = [&] {
        if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size())
            throw std::runtime_error("cannot write " + path);
        out.clear();
    };
    // Runs to DoctorCount, not Doctors, so no doctor is written without cards. With 10 cards and 6
    // doctors asked, each gets 2 and only 5 appear.
    for (int d = 0; d < layout.DoctorCount(); ++d) {
        out += "  <Doctor>\n    <UIN>" + DoctorUin(d) + "</UIN>\n    <FullName>Д-р Иван Петров Иванов " +
               std::to_string(d + 1) + "</FullName>\n";
        for (int i = layout.FirstCard(d); i < layout.EndCard(d); ++i) {
            AppendCard(out, i);
            flush();
        }
        out += "  </Doctor>\n";
    }
    out += "</Practice>\n";
    flush();
    // Buffered data may reach the disk only at the close, so a full disk can show up here first.
    // The release comes before the check so that the deleter does not close the file a second
    // time.
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error("cannot write " + path);
}

// The layout needs at least one card and one doctor, since its counts are used as divisors. Card i
// becomes patient i + 1 and sheet i + 1; the unrelated rows take the IDs after those.
void MakeHostDatabase(const std::string& path, const TBenchLayout& layout)
{
    THostDatabase host = THostDatabase::Create(path);
    const std::string cards = std::to_string(layout.Cards);
    const std::string unrelated = std::to_string(layout.Cards * TBenchLayout::kUnrelatedPerCard);
    const std::string perDoctor = std::to_string(layout.PerDoctor());
    const std::string doctors = std::to_string(layout.DoctorCount());

    // Each block loops on the server: one statement, one transaction per table. The texts
    // are those of the functions above, spelled in SQL.
    host.Execute("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + doctors +
                 ") DO BEGIN INSERT INTO DOCTOR (ID, UIN) VALUES (:i + 1, '1' || " + SqlPadded(":i + 1", 9) +
                 "); i = i + 1; END END");
    host.Execute("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + cards +
                 ") DO BEGIN INSERT INTO PACIENT (ID, EGN, HEALTH_INSURANCE_NUMBER, EHIC_NO) VALUES (:i + 1, '7' || " +
                 SqlPadded(":i", 9) + ", 'SS' || " + SqlPadded(":i", 10) + ", '8010' || " + SqlPadded(":i", 16) +
                 "); i = i + 1; END END");
    // The prefixes 5, SU and 8020 differ from the cards' 7, SS and 8010, so these patients enlarge
    // the table without matching a card's EGN, insurance number or EHIC number.
    host.Execute("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + unrelated +
                 ") DO BEGIN INSERT INTO PACIENT (ID, EGN, HEALTH_INSURANCE_NUMBER, EHIC_NO) VALUES (" + cards +
                 " + :i + 1, '5' || " + SqlPadded(":i", 9) + ", 'SU' || " + SqlPadded(":i", 10) + ", '8020' || " +
                 SqlPadded(":i", 16) + "); i = i + 1; END END");
    // The integer division repeats the layout's split of cards over doctors. With 1,000 cards and
    // 20 doctors, each has 50, so card 120 goes to 120 / 50 + 1 = 3, the ID of doctor index 2.
    host.Execute("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + cards +
                 ") DO BEGIN INSERT INTO PREGLED (ID, AMB_LISTN, START_DATE, DOCTOR_ID, PACIENT_ID) VALUES (:i + 1, " +
                 SqlPadded(":i", 12) + ", " + kFirstDay + " + MOD(:i, " + std::to_string(kDaysInYear) + "), :i / " +
                 perDoctor + " + 1, :i + 1); i = i + 1; END END");
    // Sheet i belongs to unrelated patient i, and MOD deals the sheets out to the doctors in turn.
    host.Execute("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + unrelated +
                 ") DO BEGIN INSERT INTO PREGLED (ID, AMB_LISTN, START_DATE, DOCTOR_ID, PACIENT_ID) VALUES (" + cards +
                 " + :i + 1, '9' || " + SqlPadded(":i", 11) + ", " + kFirstDay + " + MOD(:i, " +
                 std::to_string(kDaysInYear) + "), MOD(:i, " + doctors + ") + 1, " + cards +
                 " + :i + 1); i = i + 1; END END");
    // The keys go on from the rows above, as the host application's would.
    host.Execute("SET GENERATOR GEN_DOCTOR_ID TO " + doctors);
    // Card patients plus ten unrelated ones each: 1,000 cards leave the generator at 11,000, so
    // the next key drawn is above every ID in the table.
    host.Execute("SET GENERATOR GEN_PACIENT_ID TO " + std::to_string(layout.Cards * (1 + TBenchLayout::kUnrelatedPerCard)));
    // Same total as the patients, because every patient has exactly one sheet.
    host.Execute("SET GENERATOR GEN_PREGLED_ID TO " + std::to_string(layout.Cards * (1 + TBenchLayout::kUnrelatedPerCard)));

    // The sheet lookup names the number and the date together.
    host.Execute("CREATE INDEX IX_PREGLED_LIST_DATE ON PREGLED (AMB_LISTN, START_DATE)");
    // Indexes made on empty tables have no selectivity yet; the optimizer needs it.
    for (const THostRow& row : host.Select("SELECT TRIM(RDB$INDEX_NAME) AS NAME FROM RDB$INDICES "
                                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        host.Execute("SET STATISTICS INDEX " + row.at("NAME").value());
    host.Detach();
}
