/*
 * Drives the typed card interfaces (practice, doctor, inquiry card and its groups) over real XML
 * documents and checks values, element order and exception texts. A table of rows, one per leaf,
 * pairs each tag with its expected value and with lambdas that read it, write it and reach its
 * parent element, so three tests can loop over the same list. The other tests load small XML
 * strings through the fixture, which writes them to a temporary file, parses that file and asks
 * GetPractice for the root view. Reading changes the tree, because a missing element is created by
 * the read, so the order of calls inside a test decides the child order it then expects.
 */
#include "Karta_profilaktika_2017.h"

#include "CodePage.h"
#include "FormatSettings.h"
#include "TestSupport.h"
#include "XmlTestSupport.h"
#include "VarFromStr.h"
#include "Variants.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

// A leaf value of one of the four kinds: text, integer, Boolean, double.
using TValue = std::variant<std::u16string, std::int32_t, bool, double>;

TValue T(const char16_t* s) { return std::u16string(s); }
TValue I(std::int32_t v) { return v; }

// The text a setter writes for the value.
std::u16string TextForm(const TValue& v)
{
    // Visiting needs one return type for all four alternatives, hence the explicit std::u16string
    // on the lambda. The result is what a leaf's element should contain after its setter ran, for
    // comparison with the raw GetText of that element.
    return std::visit(
        [](const auto& x) -> std::u16string {
            using X = std::decay_t<decltype(x)>;
            // The branches have to be if constexpr: the lambda is instantiated for each
            // alternative, and a plain if would also compile return x for an int or a double,
            // which does not convert to a string.
            if constexpr (std::is_same_v<X, std::u16string>)
                return x;
            else if constexpr (std::is_same_v<X, std::int32_t>)
                return IntegerToText(x);
            else if constexpr (std::is_same_v<X, bool>)
                return BooleanToText(x);
            else
                return DoubleToText(x);
        },
        v);
}

// Another value of the same kind.
TValue Other(const TValue& v)
{
    // The result must differ from the input, or a setter that does nothing would pass. Examples:
    // the text BG becomes BG*, 7 becomes 8, true becomes false and 27.4 becomes about 28.4. The
    // kind stays the same, which the setter lambdas of the rows depend on.
    return std::visit(
        [](const auto& x) -> TValue {
            using X = std::decay_t<decltype(x)>;
            // Boolean needs its own branch. In the arithmetic branch true + 1 is 2, which casts
            // back to true, so the value would not change.
            if constexpr (std::is_same_v<X, std::u16string>)
                return x + u"*";
            else if constexpr (std::is_same_v<X, bool>)
                return !x;
            else
                return static_cast<X>(x + 1);
        },
        v);
}

// The test framework builds a fresh fixture for each test, so a document changed by one test is
// not seen by the next. Inside one test the members are shared, and repeated loads go through the
// same document component.
class CardModel : public ::testing::Test {
protected:
    // Replaces whatever document the test loaded before. References taken from the earlier
    // document stay usable, since node objects keep their own tree alive. The root must be
    // acceptable to GetPractice, otherwise the interface cast error leaves this helper.
    std::shared_ptr<IXMLPractice> Load(const std::string& xml)
    {
        // The name is the same on every call, so tests that load once per row overwrite a single
        // file.
        std::string path = m_dir.File("cards.xml");
        WriteFileBytes(path, xml);
        m_doc.LoadFromFile(path);
        return GetPractice(m_doc);
    }
    // The first card of the first doctor of a practice holding the given card children.
    std::shared_ptr<IXMLInquiryCard> LoadCard(const std::string& cardChildren)
    {
        // The argument is a run of sibling elements, not one root, and it may hold any children of
        // the card. The practice, doctor and list references in this chain are temporaries;
        // returning the card alone is enough because it holds the document.
        return Load("<Practice><Doctor><InquiryCard>" + cardChildren + "</InquiryCard></Doctor></Practice>")
            ->Get_Doctor()
            ->get_item(0)
            ->Get_InquiryCard()
            ->get_item(0);
    }

    // Declared before the document, so the locale and format guards are in place when it is built
    // and are released after it is gone, members being destroyed in reverse order. The point given
    // here is the decimal sign used in the expected texts, such as 5.4.
    TUserDefaultLocaleGuard m_locale{TVarLocale{u".", u""}};
    TFormatSettingsGuard m_formats;
    // Stands before the document for the same reason: the component is destroyed first, the
    // directory afterwards.
    TTempDir m_dir;
    TXMLDocument m_doc;
};

using TNames = std::vector<std::string>;

// The objects a leaf row reaches its group through.
struct TCard {
    // These three are filled by the test, either by LoadFullCard or while walking a file. The rows
    // take the whole struct, so pointing doctor and card at another item runs the same rows
    // against that item.
    std::shared_ptr<IXMLPractice> practice;
    std::shared_ptr<IXMLDoctor> doctor;
    std::shared_ptr<IXMLInquiryCard> card;

    // The method names from here on are part of the table's contract: ROW pastes its group
    // argument in as the method to call, so a new group needs a method spelled exactly like that
    // argument.
    std::shared_ptr<IXMLPractice> Practice() const { return practice; }
    std::shared_ptr<IXMLDoctor> Doctor() const { return doctor; }
    std::shared_ptr<IXMLInquiryCard> InquiryCard() const { return card; }
    // This and the following groups are fetched through the card on every call, so card must be
    // set. A group element that the card lacks is created by the call.
    std::shared_ptr<IXMLPatient> Patient() const { return card->Get_Patient(); }
    std::shared_ptr<IXMLInquiryCard_Hired_Subst> Hired_Subst() const { return card->Get_Hired_Subst(); }
    std::shared_ptr<IXMLAnamnesisPersonaly> AnamnesisPersonaly() const { return card->Get_AnamnesisPersonaly(); }
    std::shared_ptr<IXMLAnamnesisFamily> AnamnesisFamily() const { return card->Get_AnamnesisFamily(); }
    std::shared_ptr<IXMLBiometricData> BiometricData() const { return card->Get_BiometricData(); }
    std::shared_ptr<IXMLMDI> MDI() const { return card->Get_MDI(); }
};

// The group and tag strings serve the failure trace; tag is also the name under which the setter
// test looks up the raw element. Both are needed in the trace, since DateFrom and DateTo occur
// under Practice and under Patient.
struct TLeafRow {
    const char* group;
    const char* tag;
    TValue expected; // its alternative is the leaf's kind
    std::function<TValue(const TCard&)> get;
    std::function<void(const TCard&, const TValue&)> set;
    std::function<std::shared_ptr<IXMLNode>(const TCard&)> parent;
};

// Group becomes both a string and a TCard method, and Name completes Get_ and Set_.
// ROW(InquiryCard, SCORE, "SCORE", I(7)) reads c.InquiryCard()->Get_SCORE() and writes
// Set_SCORE(std::get<std::int32_t>(v)). Tag is separate because it can differ from Name, as with
// BdHeight39 and bdHeight39. The setter takes its alternative from the getter's return type, so a
// row with an expected value of the wrong kind throws std::bad_variant_access when it writes.
#define ROW(Group, Name, Tag, Expected)                                                              \
    TLeafRow                                                                                         \
    {                                                                                                \
        #Group, Tag, Expected, [](const TCard& c) -> TValue { return c.Group()->Get_##Name(); },     \
            [](const TCard& c, const TValue& v) {                                                    \
                c.Group()->Set_##Name(std::get<decltype(c.Group()->Get_##Name())>(v));               \
            },                                                                                       \
            [](const TCard& c) -> std::shared_ptr<IXMLNode> { return c.Group(); }                    \
    }

// Every leaf of tests/fixtures/full-card.xml with its value there.
const std::vector<TLeafRow>& LeafRows()
{
    // Built on first use and shared by the tests that loop over it. Rows hold no document, only
    // lambdas without captures, so they can be applied to any TCard.
    static const std::vector<TLeafRow> rows = {
        ROW(Practice, PracticeCode, "PracticeCode", T(u"2201000001")),
        ROW(Practice, PracticeName, "PracticeName", T(u"АИПМП Здраве-Тест ЕООД")),
        ROW(Practice, DateFrom, "DateFrom", T(u"2017-01-01")),
        ROW(Practice, DateTo, "DateTo", T(u"2017-12-31")),
        ROW(Doctor, UIN, "UIN", T(u"1000000011")),
        ROW(Doctor, FullName, "FullName", T(u"Д-р Иван Петров Иванов")),
        ROW(InquiryCard, NumberAmbulSheet, "NumberAmbulSheet", T(u"000123")),
        ROW(InquiryCard, DateAmbulSheet, "DateAmbulSheet", T(u"2017-03-15T10:30:00")),
        ROW(InquiryCard, SCORE, "SCORE", I(7)),
        ROW(InquiryCard, FINDRISK, "FINDRISK", I(12)),
        ROW(InquiryCard, IsFull, "IsFull", true),
        ROW(Patient, EGN, "EGN", T(u"7501011234")),
        ROW(Patient, Given, "Given", T(u"Мария")),
        ROW(Patient, Sur, "Sur", T(u"Георгиева")),
        ROW(Patient, Family, "Family", T(u"Петрова")),
        ROW(Patient, Sex, "Sex", false),
        ROW(Patient, AgeOld, "AgeOld", I(42)),
        ROW(Patient, LNCH, "LNCH", T(u"1000000099")),
        ROW(Patient, SS_No, "SS_No", T(u"SS-4401")),
        ROW(Patient, COUNTRYCODE, "COUNTRYCODE", T(u"BG")),
        ROW(Patient, COUNTRYIDNO, "COUNTRYIDNO", T(u"ID-7702")),
        ROW(Patient, Type_CERTIFICATE, "Type_CERTIFICATE", T(u"S1")),
        ROW(Patient, DateIssue, "DateIssue", T(u"2016-05-20")),
        ROW(Patient, DateFrom, "DateFrom", T(u"2017-02-01")),
        ROW(Patient, DateTo, "DateTo", T(u"2017-11-30")),
        ROW(Patient, EHIC_No, "EHIC_No", T(u"80100000000000001234")),
        ROW(Patient, PersID_No, "PersID_No", T(u"PID-5503")),
        ROW(Patient, RZOK, "RZOK", T(u"22")),
        ROW(Patient, ZdrRajon, "ZdrRajon", T(u"07")),
        ROW(Hired_Subst, H_S, "H_S", true),
        ROW(Hired_Subst, UINH_S, "UINH_S", T(u"2000000022")),
        ROW(Hired_Subst, FullNameH_S, "FullNameH_S", T(u"Д-р Елена Стоянова")),
        ROW(AnamnesisPersonaly, CigaretesCount71, "CigaretesCount71", 10.5),
        ROW(AnamnesisPersonaly, SedentaryLife02, "SedentaryLife02", true),
        ROW(AnamnesisPersonaly, Adenoma61, "Adenoma61", false),
        ROW(AnamnesisPersonaly, Polyp62, "Polyp62", true),
        ROW(AnamnesisPersonaly, ColorectalCarcinoma21, "ColorectalCarcinoma21", false),
        ROW(AnamnesisPersonaly, Crohn63, "Crohn63", true),
        ROW(AnamnesisPersonaly, Colitis64, "Colitis64", false),
        ROW(AnamnesisPersonaly, CeliacDisease25, "CeliacDisease25", true),
        ROW(AnamnesisPersonaly, Type1Diabetes65, "Type1Diabetes65", false),
        ROW(AnamnesisPersonaly, Type2Diabetes09, "Type2Diabetes09", true),
        ROW(AnamnesisPersonaly, Dyslipidaemia11, "Dyslipidaemia11", true),
        ROW(AnamnesisPersonaly, FruitsVegetables66, "FruitsVegetables66", false),
        ROW(AnamnesisPersonaly, Antihipertenzivni67, "Antihipertenzivni67", false),
        ROW(AnamnesisPersonaly, Prediabetic10, "Prediabetic10", true),
        ROW(AnamnesisPersonaly, PregnancyChildbirth68, "PregnancyChildbirth68", false),
        ROW(AnamnesisPersonaly, ProlongedHRT04, "ProlongedHRT04", true),
        ROW(AnamnesisPersonaly, Immunosuppressed15, "Immunosuppressed15", false),
        ROW(AnamnesisPersonaly, HPVvaksina69, "HPVvaksina69", true),
        ROW(AnamnesisPersonaly, WomenCancers18, "WomenCancers18", false),
        ROW(AnamnesisPersonaly, BenignMammary19, "BenignMammary19", true),
        ROW(AnamnesisPersonaly, Menarche07, "Menarche07", false),
        ROW(AnamnesisPersonaly, Pregnancy08, "Pregnancy08", true),
        ROW(AnamnesisPersonaly, DynamismPSA28, "DynamismPSA28", false),
        ROW(AnamnesisFamily, DiabetesRelativesSecond70, "DiabetesRelativesSecond70", true),
        ROW(AnamnesisFamily, DiabetesRelatives31, "DiabetesRelatives31", false),
        ROW(AnamnesisFamily, IllnessIBS_MSB29, "IllnessIBS_MSB29", true),
        ROW(AnamnesisFamily, NeoCervix32, "NeoCervix32", false),
        ROW(AnamnesisFamily, NeoRektosigmoide35, "NeoRektosigmoide35", false),
        ROW(AnamnesisFamily, RelativesBreast33, "RelativesBreast33", true),
        ROW(AnamnesisFamily, ProstateCarcinoma38, "ProstateCarcinoma38", true),
        ROW(BiometricData, BdHeight39, "bdHeight39", I(172)),
        ROW(BiometricData, BdWeight40, "bdWeight40", I(81)),
        ROW(BiometricData, BdGirtWaist44, "bdGirtWaist44", I(94)),
        ROW(BiometricData, BdSystolno42, "bdSystolno42", I(135)),
        ROW(BiometricData, BdDiastolno43, "bdDiastolno43", I(85)),
        ROW(BiometricData, BdITM41, "bdITM41", 27.4),
        ROW(MDI, MdiTH46, "mdiTH46", 5.4),
        ROW(MDI, MdiHDL50, "mdiHDL50", 1.3),
        ROW(MDI, MdiTG47, "mdiTG47", 1.7),
        ROW(MDI, MdiNonHDL73, "mdiNonHDL73", 4.1),
        ROW(MDI, MdiLDL45, "mdiLDL45", 3.2),
        ROW(MDI, MdiGlucose48, "mdiGlucose48", 5.6),
        ROW(MDI, MdiPSA49, "mdiPSA49", 0.9),
    };
    return rows;
}

#undef ROW

// The document is a parameter so that a test can pass a component with a shorter life than the
// fixture's own.
TCard LoadFullCard(TXMLDocument& doc)
{
    doc.LoadFromFile(FixturePath("full-card.xml"));
    TCard c;
    c.practice = GetPractice(doc);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one. With an empty list the get_item call that follows raises the
    // list error and ends the test anyway.
    EXPECT_EQ(1, c.practice->Get_Doctor()->GetCount());
    c.doctor = c.practice->Get_Doctor()->get_item(0);
    EXPECT_EQ(1, c.doctor->Get_InquiryCard()->GetCount());
    c.card = c.doctor->Get_InquiryCard()->get_item(0);
    return c;
}

TEST_F(CardModel, ReadsEveryLeafOfAFullCard)
{
    // Fixes the table's size, so a row dropped by accident fails here instead of quietly narrowing
    // the loops. A newly added leaf needs this number raised.
    ASSERT_EQ(75u, LeafRows().size());
    TCard c = LoadFullCard(m_doc);
    for (const TLeafRow& row : LeafRows()) {
        SCOPED_TRACE(std::string(row.group) + "/" + row.tag);
        // Comparing variants checks the kind as well as the value: an integer 7 and a double 7.0
        // are unequal. Doubles are compared exactly, without a tolerance.
        EXPECT_EQ(row.expected, row.get(c));
    }
}

TEST_F(CardModel, ExampleCardFileReadsCompletely)
{
    m_doc.LoadFromFile(FixturePath("../../examples/cards.xml"));
    TCard c;
    c.practice = GetPractice(m_doc);
    // Collects the walk as doctor identifier and colon, then for each card patient number, sheet
    // number and date with slashes between and a comma after. One comparison then covers the
    // number of doctors, the number of cards under each, and their order.
    std::u16string walk;
    for (int i = 0; i < c.practice->Get_Doctor()->GetCount(); ++i) {
        c.doctor = c.practice->Get_Doctor()->get_item(i);
        walk += c.doctor->Get_UIN() + u":";
        for (int j = 0; j < c.doctor->Get_InquiryCard()->GetCount(); ++j) {
            c.card = c.doctor->Get_InquiryCard()->get_item(j);
            walk += c.card->Get_Patient()->Get_EGN() + u"/" + c.card->Get_NumberAmbulSheet() + u"/" + c.card->Get_DateAmbulSheet() + u",";
            for (const TLeafRow& row : LeafRows()) {
                SCOPED_TRACE(std::string(row.group) + "/" + row.tag);
                // Only integer, Boolean and double leaves can fail here for being absent or empty.
                // A missing text leaf is created and reads as empty text without an error.
                EXPECT_NO_THROW(row.get(c));
            }
        }
    }
    EXPECT_EQ(u"2300012345:6804154534/000101/2017-03-15,7503122868/000102/2017-03-16,2300067890:5209276315/000201/2017-04-03,",
              walk);
}

// All rows work on one loaded document, so earlier changes stay in place. That does no harm,
// because each row looks at its own leaf only and compares it with a value computed from the
// table.
TEST_F(CardModel, EverySetterWritesItsOwnLeaf)
{
    TCard c = LoadFullCard(m_doc);
    for (const TLeafRow& row : LeafRows()) {
        SCOPED_TRACE(std::string(row.group) + "/" + row.tag);
        auto parent = row.parent(c);
        // Counted before the write. The fixture file has every leaf, so a correct setter reuses an
        // element and the number stays; a setter with a misspelled tag would append a new one.
        int children = parent->GetChildNodes()->GetCount();
        TValue changed = Other(row.expected);
        row.set(c, changed);
        // Reads the raw element by tag, bypassing the typed getter. A getter and a setter that
        // shared the same wrong tag would agree with each other but fail this line.
        EXPECT_EQ(TextForm(changed), parent->GetChildNodes()->GetNode(row.tag)->GetText());
        EXPECT_EQ(changed, row.get(c));
        EXPECT_EQ(children, parent->GetChildNodes()->GetCount()) << "no element was added";
    }
}

TEST_F(CardModel, WalksDoctorsAndCardsInDocumentOrderAmongOtherChildren)
{
    // The decoys are elements differing in case (doctor, inquirycard) or by a suffix (Doctors,
    // InquiryCards), a second UIN, comments and a processing instruction. Three Doctor elements
    // remain. The indentation does not count as children, since text nodes of white space alone
    // are dropped on loading.
    auto practice = Load(R"(<Practice>
  <!-- doctors follow -->
  <Doctor>
    <UIN>1</UIN>
    <InquiryCard><NumberAmbulSheet>a</NumberAmbulSheet></InquiryCard>
    <!-- second card -->
    <UIN>duplicate</UIN>
    <inquirycard><NumberAmbulSheet>no</NumberAmbulSheet></inquirycard>
    <InquiryCard><NumberAmbulSheet>b</NumberAmbulSheet></InquiryCard>
    <FullName>Д-р Първи</FullName>
    <InquiryCards><NumberAmbulSheet>no</NumberAmbulSheet></InquiryCards>
  </Doctor>
  <PracticeCode>p</PracticeCode>
  <doctor><UIN>no</UIN></doctor>
  <Doctors><UIN>no</UIN></Doctors>
  <Doctor><UIN>2</UIN></Doctor>
  <?marker x?>
  <Doctor><FullName>без УИН</FullName><InquiryCard><NumberAmbulSheet>c</NumberAmbulSheet></InquiryCard></Doctor>
</Practice>)");
    std::u16string walk;
    auto doctors = practice->Get_Doctor();
    for (int i = 0; i < doctors->GetCount(); ++i) {
        auto doctor = doctors->get_item(i);
        walk += doctor->Get_UIN() + u":";
        auto cards = doctor->Get_InquiryCard();
        for (int j = 0; j < cards->GetCount(); ++j)
            walk += cards->get_item(j)->Get_NumberAmbulSheet() + u",";
        walk += u";";
    }
    // The first doctor gives 1 and not the duplicate, as the first matching child wins, followed
    // by cards a and b. The second has no cards, giving 2:; and the third has no identifier,
    // giving :c,; with nothing before the colon.
    EXPECT_EQ(u"1:a,b,;2:;:c,;", walk);
    // The element was added by the Get_UIN call in the loop above, so this check has to come after
    // the walk.
    EXPECT_EQ((TNames{"FullName", "InquiryCard", "UIN"}), ChildNames(doctors->get_item(2))) << "the missing UIN is added at the end";
    // Index 3 equals the count, the smallest index past the end.
    EXPECT_THROW_MSG(doctors->get_item(3), "EListError", "List index out of bounds (3)");
}

TEST_F(CardModel, FindsLeavesByTagWhateverTheirOrder)
{
    // Each laboratory and biometric value holds the number of its own tag.
    auto card = LoadCard("<IsFull>false</IsFull><MDI><mdiPSA49>49</mdiPSA49><mdiLDL45>45</mdiLDL45><mdiTH46>46</mdiTH46>"
                         "<mdiGlucose48>48</mdiGlucose48><mdiNonHDL73>73</mdiNonHDL73><mdiTG47>47</mdiTG47>"
                         "<mdiHDL50>50</mdiHDL50></MDI><BiometricData><bdITM41>41</bdITM41><bdDiastolno43>43</bdDiastolno43>"
                         "<bdSystolno42>42</bdSystolno42><bdGirtWaist44>44</bdGirtWaist44><bdWeight40>40</bdWeight40>"
                         "<bdHeight39>39</bdHeight39></BiometricData><SCORE>3</SCORE><NumberAmbulSheet>9</NumberAmbulSheet>");
    // The file order is 49, 45, 46, 48, 73, 47, 50, while the getters are called in another order.
    // A getter that went by position would return 49 for the first call instead of 46.
    auto mdi = card->Get_MDI();
    EXPECT_EQ((std::vector<double>{46, 50, 47, 73, 45, 48, 49}),
              (std::vector<double>{mdi->Get_MdiTH46(), mdi->Get_MdiHDL50(), mdi->Get_MdiTG47(), mdi->Get_MdiNonHDL73(),
                                   mdi->Get_MdiLDL45(), mdi->Get_MdiGlucose48(), mdi->Get_MdiPSA49()}));
    auto bd = card->Get_BiometricData();
    EXPECT_EQ((std::vector<std::int32_t>{39, 40, 44, 42, 43}),
              (std::vector<std::int32_t>{bd->Get_BdHeight39(), bd->Get_BdWeight40(), bd->Get_BdGirtWaist44(),
                                         bd->Get_BdSystolno42(), bd->Get_BdDiastolno43()}));
    // Checked apart from the list above because this leaf is a double and the others in its group
    // are integers.
    EXPECT_EQ(41.0, bd->Get_BdITM41());
    EXPECT_EQ(3, card->Get_SCORE());
    EXPECT_FALSE(card->Get_IsFull());
    EXPECT_EQ(u"9", card->Get_NumberAmbulSheet());
}

TEST_F(CardModel, MissingGroupIsCreatedAndItsLeavesReadAsTheirKindSays)
{
    // The card starts with one child, so everything else found at the end was put there by the
    // getters below.
    auto card = LoadCard("<NumberAmbulSheet>1</NumberAmbulSheet>");
    const char* nullInteger = "Could not convert variant of type (Null) into type (Integer)";
    const char* nullBoolean = "Could not convert variant of type (Null) into type (Boolean)";
    const char* nullDouble = "Could not convert variant of type (Null) into type (Double)";
    // An empty leaf has the value Null. Text getters turn that into empty text, while integer,
    // Boolean and double getters raise a cast error naming their own type.
    EXPECT_EQ(u"", card->Get_Patient()->Get_EGN());
    EXPECT_EQ(u"", card->Get_Hired_Subst()->Get_UINH_S());
    EXPECT_THROW_MSG(card->Get_Patient()->Get_Sex(), "EVariantTypeCastError", nullBoolean);
    EXPECT_THROW_MSG(card->Get_Patient()->Get_AgeOld(), "EVariantTypeCastError", nullInteger);
    EXPECT_THROW_MSG(card->Get_Hired_Subst()->Get_H_S(), "EVariantTypeCastError", nullBoolean);
    EXPECT_THROW_MSG(card->Get_AnamnesisPersonaly()->Get_CigaretesCount71(), "EVariantTypeCastError", nullDouble);
    EXPECT_THROW_MSG(card->Get_AnamnesisFamily()->Get_IllnessIBS_MSB29(), "EVariantTypeCastError", nullBoolean);
    EXPECT_THROW_MSG(card->Get_BiometricData()->Get_BdHeight39(), "EVariantTypeCastError", nullInteger);
    EXPECT_THROW_MSG(card->Get_MDI()->Get_MdiNonHDL73(), "EVariantTypeCastError", nullDouble);
    EXPECT_THROW_MSG(card->Get_MDI()->Get_MdiNonHDL73(), "EVariantTypeCastError", nullDouble); // a second call alike
    EXPECT_THROW_MSG(card->Get_SCORE(), "EVariantTypeCastError", nullInteger);
    // Names follow the order of first access: each group was appended when its getter first ran,
    // and SCORE came last. IsFull is absent because nothing read it.
    EXPECT_EQ((TNames{"NumberAmbulSheet", "Patient", "Hired_Subst", "AnamnesisPersonaly", "AnamnesisFamily",
                      "BiometricData", "MDI", "SCORE"}),
              ChildNames(card));
    // Sex and AgeOld are present although their reads threw: the element is created before the
    // conversion fails.
    EXPECT_EQ((TNames{"EGN", "Sex", "AgeOld"}), ChildNames(card->Get_Patient()));
    // A single entry after two failing reads shows that the second call found the element the
    // first had made.
    EXPECT_EQ((TNames{"mdiNonHDL73"}), ChildNames(card->Get_MDI()));
}

TEST_F(CardModel, TagsAreCaseSensitive)
{
    // Each look-alike differs from the real tag in case, or is a shortened form of it (mdiTH). Had
    // one been accepted, its getter would return a value instead of the Null error expected below.
    auto card = LoadCard("<Score>7</Score><IsFULL>true</IsFULL><Patient><egn>1</egn><Egn>2</Egn></Patient>"
                         "<MDI><MdiTH46>1</MdiTH46><MDITH46>2</MDITH46><mdiTH>3</mdiTH></MDI>"
                         "<BiometricData><BdHeight39>1</BdHeight39></BiometricData>");
    EXPECT_THROW_MSG(card->Get_SCORE(), "EVariantTypeCastError", "Could not convert variant of type (Null) into type (Integer)");
    EXPECT_THROW_MSG(card->Get_IsFull(), "EVariantTypeCastError", "Could not convert variant of type (Null) into type (Boolean)");
    EXPECT_EQ(u"", card->Get_Patient()->Get_EGN());
    EXPECT_THROW_MSG(card->Get_MDI()->Get_MdiTH46(), "EVariantTypeCastError", "Could not convert variant of type (Null) into type (Double)");
    EXPECT_THROW_MSG(card->Get_BiometricData()->Get_BdHeight39(), "EVariantTypeCastError",
                     "Could not convert variant of type (Null) into type (Integer)");
    // SCORE and IsFull are the elements their failed reads appended, in the order of those reads.
    // The three groups match by exact name and are reused, so they keep their places.
    EXPECT_EQ((TNames{"Score", "IsFULL", "Patient", "MDI", "BiometricData", "SCORE", "IsFull"}), ChildNames(card));
    EXPECT_EQ(u"7", card->GetChildNodes()->GetNode("Score")->GetText()) << "the look-alike is left untouched";
    EXPECT_EQ((TNames{"MdiTH46", "MDITH46", "mdiTH", "mdiTH46"}), ChildNames(card->Get_MDI()));
}

TEST_F(CardModel, LeafFailuresReachTheCaller)
{
    struct Row {
        const char* name;
        const char* cardChildren;
        std::function<void(IXMLInquiryCard&)> call;
        const char* className;
        const char* message;
    };
    // The first three rows break the rule that an element holds a single text node; a comment, a
    // child element and a CDATA section each do so, and the setter obeys the rule as the getter
    // does. The rest pass it and fail in the conversion. 2147483648 is one more than the largest
    // 32-bit integer, so it is reported as an overflow and not as a bad type.
    const Row rows[] = {
        {"comment beside the sheet number", "<NumberAmbulSheet>1<!-- x --></NumberAmbulSheet>",
         [](IXMLInquiryCard& c) { c.Get_NumberAmbulSheet(); }, "EXMLDocError", kNotSingleTextNode},
        {"setter on an element with a child", "<SCORE><x/></SCORE>", [](IXMLInquiryCard& c) { c.Set_SCORE(1); },
         "EXMLDocError", kNotSingleTextNode},
        {"CDATA in a flag", "<IsFull><![CDATA[true]]></IsFull>", [](IXMLInquiryCard& c) { c.Get_IsFull(); },
         "EXMLDocError", kNotSingleTextNode},
        {"text in an integer", "<SCORE>abc</SCORE>", [](IXMLInquiryCard& c) { c.Get_SCORE(); }, "EVariantTypeCastError",
         "Could not convert variant of type (String) into type (Integer)"},
        {"integer above the 32-bit range", "<FINDRISK>2147483648</FINDRISK>", [](IXMLInquiryCard& c) { c.Get_FINDRISK(); },
         "EVariantOverflowError", "Overflow while converting variant of type (String) into type (Integer)"},
        {"word in a flag", "<IsFull>yes</IsFull>", [](IXMLInquiryCard& c) { c.Get_IsFull(); }, "EVariantTypeCastError",
         "Could not convert variant of type (String) into type (Boolean)"},
        {"text in a laboratory value", "<MDI><mdiTH46>abc</mdiTH46></MDI>", [](IXMLInquiryCard& c) { c.Get_MDI()->Get_MdiTH46(); },
         "EVariantTypeCastError", "Could not convert variant of type (String) into type (Double)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Loaded outside the expectation, so an error in loading cannot be mistaken for the error
        // the row describes.
        auto card = LoadCard(row.cardChildren);
        EXPECT_THROW_MSG(row.call(*card), row.className, row.message);
    }
}

TEST_F(CardModel, SettersCreateMissingLeavesAtTheEnd)
{
    auto card = LoadCard("<NumberAmbulSheet>1</NumberAmbulSheet>");
    card->Set_SCORE(-5);
    card->Set_IsFull(true);
    // Get_MDI creates the group, which is why MDI comes after SCORE and IsFull in the expected
    // order. The next line finds the same group again and adds only its own leaf.
    card->Get_MDI()->Set_MdiTH46(5.4);
    card->Get_MDI()->Set_MdiHDL50(0.00001);
    EXPECT_EQ((TNames{"NumberAmbulSheet", "SCORE", "IsFull", "MDI"}), ChildNames(card));
    EXPECT_EQ(u"-5", card->GetChildNodes()->GetNode("SCORE")->GetText());
    EXPECT_EQ(BooleanToText(true), card->GetChildNodes()->GetNode("IsFull")->GetText());
    EXPECT_TRUE(card->Get_IsFull());
    EXPECT_EQ(u"5.4", card->Get_MDI()->GetChildNodes()->GetNode("mdiTH46")->GetText());
    // A small double is written in exponent form: 0.00001 becomes 1E-5, with no sign of padding
    // zeros in the exponent.
    EXPECT_EQ(u"1E-5", card->Get_MDI()->GetChildNodes()->GetNode("mdiHDL50")->GetText());
}

TEST_F(CardModel, ListsAndGroupsAreTheSameObjectsOnEveryCall)
{
    auto practice = Load("<Practice><Doctor><InquiryCard><MDI/></InquiryCard></Doctor></Practice>");
    // EXPECT_EQ on shared pointers compares addresses. Both references are alive during the
    // comparison, so equality means one object and not a second one made at a freed address.
    EXPECT_EQ(practice->Get_Doctor(), practice->Get_Doctor());
    auto doctor = practice->Get_Doctor()->get_item(0);
    EXPECT_EQ(doctor, practice->Get_Doctor()->get_item(0));
    EXPECT_EQ(doctor->Get_InquiryCard(), doctor->Get_InquiryCard());
    auto card = doctor->Get_InquiryCard()->get_item(0);
    auto first = card->Get_MDI();
    auto second = card->Get_MDI();
    EXPECT_EQ(first, second);
    first->Set_MdiPSA49(1.5);
    EXPECT_EQ(1.5, second->Get_MdiPSA49());
}

TEST_F(CardModel, AddAndInsertOnTheDoctorList)
{
    const char* xml = "<Practice><PracticeCode>1</PracticeCode><PracticeName>n</PracticeName><DateFrom>a</DateFrom>"
                      "<DateTo>b</DateTo><Doctor><UIN>d1</UIN></Doctor><Doctor><UIN>d2</UIN></Doctor></Practice>";
    const TNames header = {"PracticeCode", "PracticeName", "DateFrom", "DateTo"};
    struct Row {
        const char* name;
        std::function<std::shared_ptr<IXMLDoctor>(IXMLDoctorList&)> add;
        TNames children;
        std::u16string uins; // of the items in order, the new one empty
    };
    // Insert counts all children of the practice, not just doctors. Index 0 therefore lands before
    // PracticeCode, while 4 lands after the four header elements and directly before d1. Both make
    // the new doctor the first item, so their item texts agree although their child orders differ.
    // In those texts the new doctor shows as a lone space.
    const Row rows[] = {
        {"Add", [](IXMLDoctorList& l) { return l.Add(); },
         {"PracticeCode", "PracticeName", "DateFrom", "DateTo", "Doctor", "Doctor", "Doctor"}, u"d1 d2  "},
        {"Insert(0)", [](IXMLDoctorList& l) { return l.Insert(0); },
         {"Doctor", "PracticeCode", "PracticeName", "DateFrom", "DateTo", "Doctor", "Doctor"}, u" d1 d2 "},
        {"Insert(4)", [](IXMLDoctorList& l) { return l.Insert(4); },
         {"PracticeCode", "PracticeName", "DateFrom", "DateTo", "Doctor", "Doctor", "Doctor"}, u" d1 d2 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto practice = Load(xml);
        auto doctors = practice->Get_Doctor();
        // Counting before the change means the later count of 3 also shows that a list already in
        // use takes in the new item.
        ASSERT_EQ(2, doctors->GetCount());
        auto added = row.add(*doctors);
        EXPECT_EQ(row.children, ChildNames(practice));
        ASSERT_EQ(3, doctors->GetCount());
        // The new item is a full doctor view whose own card list works at once and is empty.
        EXPECT_EQ(0, added->Get_InquiryCard()->GetCount());
        std::u16string uins;
        for (int i = 0; i < 3; ++i)
            uins += doctors->get_item(i)->Get_UIN() + u" ";
        EXPECT_EQ(row.uins, uins);
    }
}

TEST_F(CardModel, RootMustBeNamedPractice)
{
    struct Row {
        const char* name;
        const char* xml;
        bool bound;
    };
    // The root is matched by local name, so a prefix or a default namespace does not prevent the
    // binding. In the last row the second Doctor resets its namespace with xmlns="" and so lies
    // outside the root's, which leaves one item. An existing root of another name is kept, not
    // replaced, and its node object lacks the practice interface.
    const Row rows[] = {
        {"lower case", "<practice><Doctor/></practice>", false},
        {"other name", "<Cards><Doctor/></Cards>", false},
        {"prefixed", R"(<p:Practice xmlns:p="urn:p"><p:Doctor/></p:Practice>)", true},
        {"default namespace", R"(<Practice xmlns="urn:x"><Doctor/><Doctor xmlns=""/></Practice>)", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Writes and loads by hand instead of through Load, which calls GetPractice itself and
        // would let the cast error escape before the expectation.
        std::string path = m_dir.File("root.xml");
        WriteFileBytes(path, row.xml);
        m_doc.LoadFromFile(path);
        if (row.bound)
            EXPECT_EQ(1, GetPractice(m_doc)->Get_Doctor()->GetCount());
        else
            EXPECT_THROW_MSG(GetPractice(m_doc), "EIntfCastError", "Interface not supported");
    }
}

TEST_F(CardModel, DocumentWithoutFileBecomesAnEmptyPractice)
{
    TXMLDocument doc;
    // With no file name given, activation makes an empty document, and the binding then adds the
    // missing root element under its tag.
    auto practice = GetPractice(doc);
    EXPECT_EQ("Practice", practice->GetNodeName());
    EXPECT_EQ(0, practice->Get_Doctor()->GetCount());
    EXPECT_EQ(u"", practice->Get_PracticeCode());
}

TEST_F(CardModel, ViewsOutliveTheDocumentComponent)
{
    std::shared_ptr<IXMLInquiryCard> card;
    std::shared_ptr<IXMLDoctorList> doctors;
    {
        TXMLDocument doc;
        // The practice and doctor references sit in this block too, so after it only card and
        // doctors remain to hold the tree.
        TCard c = LoadFullCard(doc);
        card = c.card;
        doctors = c.practice->Get_Doctor();
    }
    // The patient group is first asked for here, so reaching a new node still works once the
    // component is gone. The doctor list likewise works without its practice object, because it
    // shares the child list and not the host.
    EXPECT_EQ(u"7501011234", card->Get_Patient()->Get_EGN());
    EXPECT_EQ(1, doctors->GetCount());
}

} // namespace
