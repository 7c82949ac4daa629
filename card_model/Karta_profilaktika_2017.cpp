/*
 * Implements the typed card interfaces as node classes laid over the elements of an XML document.
 * GetPractice binds the root; from there the practice and each doctor hand out a list of their
 * repeated children, and a card hands out its single groups. Each class with children registers
 * their classes by tag in AfterConstruction, and the typed getters rely on those registrations to
 * receive nodes that implement the wanted interface. Leaf values pass through four small accessor
 * types that convert between element text and C++ values, and none of them is cached.
 */
#include "Karta_profilaktika_2017.h"

#include "Variants.h"

#include <typeinfo>

namespace {

// For child elements, the same constant is used to register the class and to fetch the node.
// Different spellings in the two places would leave the getter with a node that was not built from
// the registered class.
constexpr const char* kPractice = "Practice";
constexpr const char* kDoctor = "Doctor";
constexpr const char* kInquiryCard = "InquiryCard";
constexpr const char* kPatient = "Patient";
constexpr const char* kHired_Subst = "Hired_Subst";
constexpr const char* kAnamnesisPersonaly = "AnamnesisPersonaly";
constexpr const char* kAnamnesisFamily = "AnamnesisFamily";
constexpr const char* kBiometricData = "BiometricData";
constexpr const char* kMDI = "MDI";

// The accessor templates of the four leaf kinds; the tag is their only constant.
struct TTextLeaf {
    using TResult = std::u16string;
    using TArg = const std::u16string&;
    // Uses ChildText, not ChildValue, so no variant conversion is involved and an empty element is
    // a valid value here, unlike in the other three kinds.
    static TResult Get(TXMLNode& parent, std::string_view tag) { return parent.ChildText(tag); }
    static void Set(TXMLNode& parent, std::string_view tag, TArg v) { parent.SetChildValue(tag, v); }
};

// Set writes without converting the old content, so it can fill an empty element on which Get
// would raise. The Boolean and double kinds follow the same pattern.
struct TIntegerLeaf {
    using TResult = std::int32_t;
    using TArg = std::int32_t;
    static TResult Get(TXMLNode& parent, std::string_view tag) { return VarToInteger(parent.ChildValue(tag)); }
    static void Set(TXMLNode& parent, std::string_view tag, TArg v) { parent.SetChildValue(tag, IntegerToText(v)); }
};

struct TBooleanLeaf {
    using TResult = bool;
    using TArg = bool;
    static TResult Get(TXMLNode& parent, std::string_view tag) { return VarToBoolean(parent.ChildValue(tag)); }
    static void Set(TXMLNode& parent, std::string_view tag, TArg v) { parent.SetChildValue(tag, BooleanToText(v)); }
};

struct TDoubleLeaf {
    using TResult = double;
    using TArg = double;
    static TResult Get(TXMLNode& parent, std::string_view tag) { return VarToDouble(parent.ChildValue(tag)); }
    static void Set(TXMLNode& parent, std::string_view tag, TArg v) { parent.SetChildValue(tag, DoubleToText(v)); }
};

// The getter and setter of one leaf: Get_Name and Set_Name over the element named Tag.
#define LEAF(Name, Tag, Kind)                                                                              \
    T##Kind##Leaf::TResult Get_##Name() override { return T##Kind##Leaf::Get(*this, Tag); }                \
    void Set_##Name(T##Kind##Leaf::TArg Value) override { T##Kind##Leaf::Set(*this, Tag, Value); }

// A group child: its class TGroup was registered for its tag, so it implements the
// interface I. Such a node object is recognised by its exact type, without a dynamic_cast;
// any other goes through the interface cast, which decides as for any node.
template <class I, class TGroup>
std::shared_ptr<I> Group(TXMLNode& parent, std::string_view tag)
{
    // The node is dereferenced without a null check, which relies on ChildNode creating a missing
    // element. The named reference gives typeid a plain object to inspect, so it reports the
    // node's dynamic type.
    std::shared_ptr<TXMLNode> node = parent.ChildNode(tag);
    const TXMLNode& object = *node;
    // The static cast is valid because the exact type has just been confirmed. The result converts
    // to the interface pointer and shares ownership with the original node pointer.
    if (typeid(object) == typeid(TGroup))
        return std::static_pointer_cast<TGroup>(std::move(node));
    return IntfCast<I>(std::shared_ptr<IXMLNode>(std::move(node)));
}

// Sex is a flag and AgeOld an integer; all other leaves are text. That includes the three dates,
// which are neither parsed nor checked here.
class TXMLPatient final : public TXMLNode, public IXMLPatient {
public:
    using TXMLNode::TXMLNode;
    // Expands to Get_EGN and Set_EGN, which call TTextLeaf with the tag "EGN". Because both are
    // marked override, a kind that does not match the interface, such as Integer here, fails to
    // compile.
    LEAF(EGN, "EGN", Text)
    LEAF(Given, "Given", Text)
    LEAF(Sur, "Sur", Text)
    LEAF(Family, "Family", Text)
    LEAF(Sex, "Sex", Boolean)
    LEAF(AgeOld, "AgeOld", Integer)
    LEAF(LNCH, "LNCH", Text)
    LEAF(SS_No, "SS_No", Text)
    LEAF(COUNTRYCODE, "COUNTRYCODE", Text)
    LEAF(COUNTRYIDNO, "COUNTRYIDNO", Text)
    LEAF(Type_CERTIFICATE, "Type_CERTIFICATE", Text)
    LEAF(DateIssue, "DateIssue", Text)
    LEAF(DateFrom, "DateFrom", Text)
    LEAF(DateTo, "DateTo", Text)
    LEAF(EHIC_No, "EHIC_No", Text)
    LEAF(PersID_No, "PersID_No", Text)
    LEAF(RZOK, "RZOK", Text)
    LEAF(ZdrRajon, "ZdrRajon", Text)
};

// The kinds differ when elements are absent: UINH_S and FullNameH_S then read as empty text, while
// Get_H_S raises.
class TXMLInquiryCard_Hired_Subst final : public TXMLNode, public IXMLInquiryCard_Hired_Subst {
public:
    using TXMLNode::TXMLNode;
    LEAF(H_S, "H_S", Boolean)
    LEAF(UINH_S, "UINH_S", Text)
    LEAF(FullNameH_S, "FullNameH_S", Text)
};

// CigaretesCount71 is the one double; the rest are flags. The quoted tag decides which element is
// used, digits included. A misspelt tag still compiles, and at run time it adds a new empty
// element to the group instead of finding the intended one.
class TXMLAnamnesisPersonaly final : public TXMLNode, public IXMLAnamnesisPersonaly {
public:
    using TXMLNode::TXMLNode;
    LEAF(CigaretesCount71, "CigaretesCount71", Double)
    LEAF(SedentaryLife02, "SedentaryLife02", Boolean)
    LEAF(Adenoma61, "Adenoma61", Boolean)
    LEAF(Polyp62, "Polyp62", Boolean)
    LEAF(ColorectalCarcinoma21, "ColorectalCarcinoma21", Boolean)
    LEAF(Crohn63, "Crohn63", Boolean)
    LEAF(Colitis64, "Colitis64", Boolean)
    LEAF(CeliacDisease25, "CeliacDisease25", Boolean)
    LEAF(Type1Diabetes65, "Type1Diabetes65", Boolean)
    LEAF(Type2Diabetes09, "Type2Diabetes09", Boolean)
    LEAF(Dyslipidaemia11, "Dyslipidaemia11", Boolean)
    LEAF(FruitsVegetables66, "FruitsVegetables66", Boolean)
    LEAF(Antihipertenzivni67, "Antihipertenzivni67", Boolean)
    LEAF(Prediabetic10, "Prediabetic10", Boolean)
    LEAF(PregnancyChildbirth68, "PregnancyChildbirth68", Boolean)
    LEAF(ProlongedHRT04, "ProlongedHRT04", Boolean)
    LEAF(Immunosuppressed15, "Immunosuppressed15", Boolean)
    LEAF(HPVvaksina69, "HPVvaksina69", Boolean)
    LEAF(WomenCancers18, "WomenCancers18", Boolean)
    LEAF(BenignMammary19, "BenignMammary19", Boolean)
    LEAF(Menarche07, "Menarche07", Boolean)
    LEAF(Pregnancy08, "Pregnancy08", Boolean)
    LEAF(DynamismPSA28, "DynamismPSA28", Boolean)
};

// A flag that is absent from the file does not count as false: its getter raises, so a caller has
// to expect a failure for each flag separately.
class TXMLAnamnesisFamily final : public TXMLNode, public IXMLAnamnesisFamily {
public:
    using TXMLNode::TXMLNode;
    LEAF(DiabetesRelativesSecond70, "DiabetesRelativesSecond70", Boolean)
    LEAF(DiabetesRelatives31, "DiabetesRelatives31", Boolean)
    LEAF(IllnessIBS_MSB29, "IllnessIBS_MSB29", Boolean)
    LEAF(NeoCervix32, "NeoCervix32", Boolean)
    LEAF(NeoRektosigmoide35, "NeoRektosigmoide35", Boolean)
    LEAF(RelativesBreast33, "RelativesBreast33", Boolean)
    LEAF(ProstateCarcinoma38, "ProstateCarcinoma38", Boolean)
};

// The accessor names start with "Bd" but the tags with "bd", so the two macro arguments differ on
// purpose and must not be unified. BdITM41 is read as stored, not calculated: setting the height
// or the weight leaves it unchanged.
class TXMLBiometricData final : public TXMLNode, public IXMLBiometricData {
public:
    using TXMLNode::TXMLNode;
    LEAF(BdHeight39, "bdHeight39", Integer)
    LEAF(BdWeight40, "bdWeight40", Integer)
    LEAF(BdGirtWaist44, "bdGirtWaist44", Integer)
    LEAF(BdSystolno42, "bdSystolno42", Integer)
    LEAF(BdDiastolno43, "bdDiastolno43", Integer)
    LEAF(BdITM41, "bdITM41", Double)
};

// As in the biometric group, name and tag differ in the first letter. Each value stands alone, so
// setting MdiTH46, for instance, does not touch MdiNonHDL73.
class TXMLMDI final : public TXMLNode, public IXMLMDI {
public:
    using TXMLNode::TXMLNode;
    LEAF(MdiTH46, "mdiTH46", Double)
    LEAF(MdiHDL50, "mdiHDL50", Double)
    LEAF(MdiTG47, "mdiTG47", Double)
    LEAF(MdiNonHDL73, "mdiNonHDL73", Double)
    LEAF(MdiLDL45, "mdiLDL45", Double)
    LEAF(MdiGlucose48, "mdiGlucose48", Double)
    LEAF(MdiPSA49, "mdiPSA49", Double)
};

// Combines six group children with five leaves of its own. To add a group, the constant, the
// interface and node class named in the getter, and the registration in AfterConstruction must all
// agree.
class TXMLInquiryCard final : public TXMLNode, public IXMLInquiryCard {
public:
    using TXMLNode::TXMLNode;
    // The first template argument is what the caller receives, the second the class registered for
    // the tag, which lets Group take its short path.
    std::shared_ptr<IXMLPatient> Get_Patient() override { return Group<IXMLPatient, TXMLPatient>(*this, kPatient); }
    std::shared_ptr<IXMLInquiryCard_Hired_Subst> Get_Hired_Subst() override
    {
        return Group<IXMLInquiryCard_Hired_Subst, TXMLInquiryCard_Hired_Subst>(*this, kHired_Subst);
    }
    std::shared_ptr<IXMLAnamnesisPersonaly> Get_AnamnesisPersonaly() override
    {
        return Group<IXMLAnamnesisPersonaly, TXMLAnamnesisPersonaly>(*this, kAnamnesisPersonaly);
    }
    std::shared_ptr<IXMLAnamnesisFamily> Get_AnamnesisFamily() override
    {
        return Group<IXMLAnamnesisFamily, TXMLAnamnesisFamily>(*this, kAnamnesisFamily);
    }
    std::shared_ptr<IXMLBiometricData> Get_BiometricData() override
    {
        return Group<IXMLBiometricData, TXMLBiometricData>(*this, kBiometricData);
    }
    std::shared_ptr<IXMLMDI> Get_MDI() override { return Group<IXMLMDI, TXMLMDI>(*this, kMDI); }
    LEAF(NumberAmbulSheet, "NumberAmbulSheet", Text)
    LEAF(DateAmbulSheet, "DateAmbulSheet", Text)
    LEAF(SCORE, "SCORE", Integer)
    LEAF(FINDRISK, "FINDRISK", Integer)
    LEAF(IsFull, "IsFull", Boolean)

protected:
    void AfterConstruction() override
    {
        // Registers factory functions, so no child object is built by these calls themselves. They
        // come before the base class's AfterConstruction, as in the doctor and practice classes.
        RegisterChildNode(kPatient, &New<TXMLPatient>);
        RegisterChildNode(kHired_Subst, &New<TXMLInquiryCard_Hired_Subst>);
        RegisterChildNode(kAnamnesisPersonaly, &New<TXMLAnamnesisPersonaly>);
        RegisterChildNode(kAnamnesisFamily, &New<TXMLAnamnesisFamily>);
        RegisterChildNode(kBiometricData, &New<TXMLBiometricData>);
        RegisterChildNode(kMDI, &New<TXMLMDI>);
        TXMLNode::AfterConstruction();
    }
};

// A list of repeated items of interface IItem, read through IList.
template <class IList, class IItem>
class TXMLItemList final : public TXMLNodeCollection, public IList {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    // The base collection handles untyped nodes, and each method narrows the result to IItem. That
    // works only if the parent registered a class implementing IItem for the list's tag. The cast
    // runs after AddItem or InsertItem, so the element has already been added by then.
    std::shared_ptr<IItem> Add() override { return IntfCast<IItem>(AddItem()); }
    std::shared_ptr<IItem> Insert(int Index) override { return IntfCast<IItem>(InsertItem(Index)); }
    std::shared_ptr<IItem> get_item(int Index) override { return IntfCast<IItem>(ItemAt(Index)); }
};

using TXMLInquiryCardList = TXMLItemList<IXMLInquiryCardList, IXMLInquiryCard>;
using TXMLDoctorList = TXMLItemList<IXMLDoctorList, IXMLDoctor>;

class TXMLDoctor final : public TXMLNode, public IXMLDoctor {
public:
    using TXMLNode::TXMLNode;
    LEAF(UIN, "UIN", Text)
    LEAF(FullName, "FullName", Text)
    std::shared_ptr<IXMLInquiryCardList> Get_InquiryCard() override { return FInquiryCard; }

protected:
    void AfterConstruction() override
    {
        // Registration and collection use the same tag, so the items of the list are
        // TXMLInquiryCard objects and the cast in TXMLItemList succeeds.
        RegisterChildNode(kInquiryCard, &New<TXMLInquiryCard>);
        FInquiryCard = CreateCollection<TXMLInquiryCardList, IXMLInquiryCard>(kInquiryCard);
        TXMLNode::AfterConstruction();
    }

private:
    // Null until AfterConstruction has run, and not replaced afterwards. The getter returns this
    // pointer, so callers share the list with the doctor.
    std::shared_ptr<IXMLInquiryCardList> FInquiryCard;
};

class TXMLPractice final : public TXMLNode, public IXMLPractice {
public:
    using TXMLNode::TXMLNode;
    LEAF(PracticeCode, "PracticeCode", Text)
    LEAF(PracticeName, "PracticeName", Text)
    LEAF(DateFrom, "DateFrom", Text)
    LEAF(DateTo, "DateTo", Text)
    std::shared_ptr<IXMLDoctorList> Get_Doctor() override { return FDoctor; }

protected:
    void AfterConstruction() override
    {
        // Only direct children are registered: the practice knows the doctor class, and each
        // doctor in turn registers the card class when it is constructed.
        RegisterChildNode(kDoctor, &New<TXMLDoctor>);
        FDoctor = CreateCollection<TXMLDoctorList, IXMLDoctor>(kDoctor);
        TXMLNode::AfterConstruction();
    }

private:
    // Filled once in AfterConstruction, like the doctor's card list.
    std::shared_ptr<IXMLDoctorList> FDoctor;
};

#undef LEAF

} // namespace

std::shared_ptr<IXMLPractice> GetPractice(TXMLDocument& Doc)
{
    // Only the root class is named here, since all deeper classes follow from the registrations
    // made as nodes are constructed. The cast turns the bound node into the practice interface and
    // raises if the node does not implement it.
    return IntfCast<IXMLPractice>(Doc.GetDocBinding(kPractice, &TXMLNode::New<TXMLPractice>));
}
