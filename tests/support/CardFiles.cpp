/*
 * Builds practice files in XML from small test descriptions of doctors and their cards. A single
 * static layout table fixes the order of groups and leaves and their default values. Writing a
 * card walks that table and applies the card's changes leaf by leaf, while the default lookup and
 * the list of flag tags read the same table, so they agree with what is written. A leaf added to
 * the table therefore shows up in all three.
 */
#include "CardFiles.h"

#include "TestSupport.h"

#include <stdexcept>
#include <utility>

namespace {

// Leaves is a vector of pairs rather than a map because the order of the elements in the file
// comes from it.
struct TGroup {
    const char* Tag; // empty for the card's own leaves
    std::vector<std::pair<std::string, std::string>> Leaves;
};

// The card in document order, with a default value for every leaf.
const std::vector<TGroup>& CardLayout()
{
    // Built once, on the first call, and kept until exit, so references into it stay valid. The
    // empty tag occurs twice because the card's own leaves stand in two places: after Hired_Subst
    // and at the very end.
    static const std::vector<TGroup> layout = {
        {"Patient",
         {{"EGN", "7501011234"}, {"Given", "Мария"}, {"Sur", "Георгиева"}, {"Family", "Петрова"},
          {"Sex", "false"}, {"AgeOld", "42"}, {"LNCH", "1000000099"}, {"SS_No", "SS-4401"},
          {"COUNTRYCODE", "BG"}, {"COUNTRYIDNO", "ID-7702"}, {"Type_CERTIFICATE", "S1"},
          {"DateIssue", "2016-05-20"}, {"DateFrom", "2017-02-01"}, {"DateTo", "2017-11-30"},
          {"EHIC_No", "80100000000000001234"}, {"PersID_No", "PID-5503"}, {"RZOK", "22"}, {"ZdrRajon", "07"}}},
        {"Hired_Subst", {{"H_S", "true"}, {"UINH_S", "2000000022"}, {"FullNameH_S", "Д-р Елена Стоянова"}}},
        {"", {{"NumberAmbulSheet", "000123"}, {"DateAmbulSheet", "2017-03-15"}}},
        {"AnamnesisPersonaly",
         {{"CigaretesCount71", "10.5"}, {"SedentaryLife02", "true"}, {"Adenoma61", "false"}, {"Polyp62", "true"},
          {"ColorectalCarcinoma21", "false"}, {"Crohn63", "true"}, {"Colitis64", "false"},
          {"CeliacDisease25", "true"}, {"Type1Diabetes65", "false"}, {"Type2Diabetes09", "true"},
          {"Dyslipidaemia11", "true"}, {"FruitsVegetables66", "false"}, {"Antihipertenzivni67", "false"},
          {"Prediabetic10", "true"}, {"PregnancyChildbirth68", "false"}, {"ProlongedHRT04", "true"},
          {"Immunosuppressed15", "false"}, {"HPVvaksina69", "true"}, {"WomenCancers18", "false"},
          {"BenignMammary19", "true"}, {"Menarche07", "false"}, {"Pregnancy08", "true"}, {"DynamismPSA28", "false"}}},
        {"AnamnesisFamily",
         {{"DiabetesRelativesSecond70", "true"}, {"DiabetesRelatives31", "false"}, {"IllnessIBS_MSB29", "true"},
          {"NeoCervix32", "false"}, {"NeoRektosigmoide35", "false"}, {"RelativesBreast33", "true"},
          {"ProstateCarcinoma38", "true"}}},
        {"BiometricData",
         {{"bdHeight39", "172"}, {"bdWeight40", "81"}, {"bdGirtWaist44", "94"}, {"bdSystolno42", "135"},
          {"bdDiastolno43", "85"}, {"bdITM41", "27.4"}}},
        {"MDI",
         {{"mdiTH46", "5.4"}, {"mdiHDL50", "1.2"}, {"mdiTG47", "1.7"}, {"mdiNonHDL73", "4.2"}, {"mdiLDL45", "3.1"},
          {"mdiGlucose48", "5.6"}, {"mdiPSA49", "0.8"}}},
        {"", {{"SCORE", "7"}, {"FINDRISK", "12"}, {"IsFull", "true"}}},
    };
    return layout;
}

// Goes by position in the layout, not by the look of the value: Sex and H_S also hold true or
// false but do not count. The personal group has 23 leaves, less CigaretesCount71 makes 22, and
// with 7 family leaves and IsFull that gives 30.
bool IsFlag(const TGroup& group, const std::string& tag)
{
    const std::string g = group.Tag;
    return (g == "AnamnesisPersonaly" && tag != "CigaretesCount71") || g == "AnamnesisFamily" || tag == "IsFull";
}

void AppendCard(std::string& out, const TTestCard& card)
{
    out += "    <InquiryCard>\n";
    for (const TGroup& group : CardLayout()) {
        const std::string groupTag = group.Tag;
        // A missing group takes its leaves with it, even those that have an entry in Values.
        if (!groupTag.empty() && card.Missing.count(groupTag))
            continue;
        const std::string indent = groupTag.empty() ? "      " : "        ";
        if (!groupTag.empty())
            out += "      <" + groupTag + ">\n";
        for (const auto& [tag, defaultValue] : group.Leaves) {
            // Missing is looked at before Values, so a tag named in both is left out.
            if (card.Missing.count(tag))
                continue;
            std::string value = defaultValue;
            // An empty AllFlags means "not set". To write a flag as an empty element, give it an
            // empty string in Values.
            if (!card.AllFlags.empty() && IsFlag(group, tag))
                value = card.AllFlags;
            // Applied last, so a single flag can differ from AllFlags. Tags that the layout does
            // not have are never looked up here and change nothing.
            if (auto it = card.Values.find(tag); it != card.Values.end())
                value = it->second;
            // An empty value becomes a self-closing element: Given set to "" is written as
            // <Given/>.
            out += indent + (value.empty() ? "<" + tag + "/>" : "<" + tag + ">" + value + "</" + tag + ">") + "\n";
        }
        if (!groupTag.empty())
            out += "      </" + groupTag + ">\n";
    }
    out += "    </InquiryCard>\n";
}

} // namespace

// Knows leaf tags only; a group tag such as "MDI" throws like an unknown one.
const std::string& DefaultCardValue(const std::string& tag)
{
    for (const TGroup& group : CardLayout())
        for (const auto& [t, value] : group.Leaves)
            if (t == tag)
                return value;
    throw std::invalid_argument("no card leaf " + tag);
}

const std::vector<std::string>& CardFlagTags()
{
    // Worked out once from the layout and kept in its order.
    static const std::vector<std::string> tags = [] {
        std::vector<std::string> out;
        for (const TGroup& group : CardLayout())
            for (const auto& leaf : group.Leaves)
                if (IsFlag(group, leaf.first))
                    out.push_back(leaf.first);
        return out;
    }();
    return tags;
}

// The practice's own elements are fixed and only the doctors vary; with no doctors the result is a
// practice without any Doctor element. Uin goes in as it stands, so it must already be valid XML
// text.
std::string CardFileXml(const std::vector<TTestDoctor>& doctors)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Practice>\n"
                      "  <PracticeCode>2201000001</PracticeCode>\n  <PracticeName>Практика</PracticeName>\n"
                      "  <DateFrom>2017-01-01</DateFrom>\n  <DateTo>2017-12-31</DateTo>\n";
    for (const TTestDoctor& doctor : doctors) {
        out += "  <Doctor>\n    <UIN>" + doctor.Uin + "</UIN>\n    <FullName>Д-р Тест</FullName>\n";
        for (const TTestCard& card : doctor.Cards)
            AppendCard(out, card);
        out += "  </Doctor>\n";
    }
    return out + "</Practice>\n";
}

void WriteCardFile(const std::string& path, const std::vector<TTestDoctor>& doctors)
{
    WriteFileBytes(path, CardFileXml(doctors));
}
