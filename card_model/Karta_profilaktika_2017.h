#pragma once

#include "XMLDoc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The typed view of a card file: one interface per element group, reached from the practice
// through its doctors and their cards. Every object views one element of the loaded document
// and keeps no values: a getter reads the document anew, a setter writes into it.
//
// Leaves: a missing leaf (or group) is created empty at the end of its parent on first
// access, by getters too. Text getters return the element's text (a missing or empty one
// reads as empty text); integer, Boolean and double getters convert the text by the reading
// rules of Variants.h, so an empty or missing leaf raises EVariantTypeCastError naming
// "Null". A leaf holding anything but a single text node raises EXMLDocError "Element does
// not contain a single text node" in its getter and its setter. Setters write the text form
// of Variants.h (IntegerToText, BooleanToText, DoubleToText).

class IXMLPractice;
class IXMLDoctorList;
class IXMLDoctor;
class IXMLInquiryCardList;
class IXMLInquiryCard;
class IXMLPatient;
class IXMLInquiryCard_Hired_Subst;
class IXMLAnamnesisPersonaly;
class IXMLAnamnesisFamily;
class IXMLBiometricData;
class IXMLMDI;

// Binds the document element "Practice" (by its name alone) and returns it, renewing the
// document's node objects; a document holding no file is activated as an empty one and gets
// a "Practice" element. Any other document element name, letter case included, raises
// EIntfCastError "Interface not supported". Loading errors of an inactive document that
// names a file are those of TXMLDocument::LoadFromFile.
std::shared_ptr<IXMLPractice> GetPractice(TXMLDocument& Doc);

// "Practice", the document element.
class IXMLPractice : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{D64B243D-32A4-4A5A-ABF4-C13986C2571E}";
    virtual std::u16string Get_PracticeCode() = 0;
    virtual std::u16string Get_PracticeName() = 0;
    virtual std::u16string Get_DateFrom() = 0;
    virtual std::u16string Get_DateTo() = 0;
    // The same list object on every call.
    virtual std::shared_ptr<IXMLDoctorList> Get_Doctor() = 0;
    virtual void Set_PracticeCode(const std::u16string& Value) = 0;
    virtual void Set_PracticeName(const std::u16string& Value) = 0;
    virtual void Set_DateFrom(const std::u16string& Value) = 0;
    virtual void Set_DateTo(const std::u16string& Value) = 0;
};

// The practice's "Doctor" children, counted and indexed among themselves in document order.
class IXMLDoctorList : public virtual IXMLNodeCollection {
public:
    static constexpr std::string_view IID = "{15033952-A05B-4437-91BC-23CA9CBD01C9}";
    // A new empty "Doctor" appended as the practice's last child.
    virtual std::shared_ptr<IXMLDoctor> Add() = 0;
    // A new empty "Doctor" placed before the practice's child at Index (among all its
    // children), or appended for -1 or the number of children; EListError "List index out
    // of bounds (%d)" for any other Index.
    virtual std::shared_ptr<IXMLDoctor> Insert(int Index) = 0;
    // EListError "List index out of bounds (%d)" when Index is below 0 or not below GetCount.
    virtual std::shared_ptr<IXMLDoctor> get_item(int Index) = 0;
};

// "Practice" / "Doctor".
class IXMLDoctor : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{BE5CF024-7FA7-40A6-A317-5D1A40C53183}";
    virtual std::u16string Get_UIN() = 0;
    virtual std::u16string Get_FullName() = 0;
    // The same list object on every call.
    virtual std::shared_ptr<IXMLInquiryCardList> Get_InquiryCard() = 0;
    virtual void Set_UIN(const std::u16string& Value) = 0;
    virtual void Set_FullName(const std::u16string& Value) = 0;
};

// The doctor's "InquiryCard" children; Add, Insert and get_item as for IXMLDoctorList.
class IXMLInquiryCardList : public virtual IXMLNodeCollection {
public:
    static constexpr std::string_view IID = "{B5584DFD-8201-4676-9473-1AF091A46DFC}";
    virtual std::shared_ptr<IXMLInquiryCard> Add() = 0;
    virtual std::shared_ptr<IXMLInquiryCard> Insert(int Index) = 0;
    virtual std::shared_ptr<IXMLInquiryCard> get_item(int Index) = 0;
};

// "Practice" / "Doctor" / "InquiryCard": one card. A group getter returns the same object
// on every call.
class IXMLInquiryCard : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{71E86AF1-2709-45CE-BB01-4685721C0F98}";
    virtual std::shared_ptr<IXMLPatient> Get_Patient() = 0;
    virtual std::shared_ptr<IXMLInquiryCard_Hired_Subst> Get_Hired_Subst() = 0;
    virtual std::u16string Get_NumberAmbulSheet() = 0;
    // The date as the file writes it; nothing here parses it.
    virtual std::u16string Get_DateAmbulSheet() = 0;
    virtual std::shared_ptr<IXMLAnamnesisPersonaly> Get_AnamnesisPersonaly() = 0;
    virtual std::shared_ptr<IXMLAnamnesisFamily> Get_AnamnesisFamily() = 0;
    virtual std::shared_ptr<IXMLBiometricData> Get_BiometricData() = 0;
    virtual std::shared_ptr<IXMLMDI> Get_MDI() = 0;
    virtual std::int32_t Get_SCORE() = 0;
    virtual std::int32_t Get_FINDRISK() = 0;
    virtual bool Get_IsFull() = 0;
    virtual void Set_NumberAmbulSheet(const std::u16string& Value) = 0;
    virtual void Set_DateAmbulSheet(const std::u16string& Value) = 0;
    virtual void Set_SCORE(std::int32_t Value) = 0;
    virtual void Set_FINDRISK(std::int32_t Value) = 0;
    virtual void Set_IsFull(bool Value) = 0;
};

// "InquiryCard" / "Patient".
class IXMLPatient : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{251AA642-F13F-4D02-AA2C-BC27D380FE1A}";
    virtual std::u16string Get_EGN() = 0;
    virtual std::u16string Get_Given() = 0;
    virtual std::u16string Get_Sur() = 0;
    virtual std::u16string Get_Family() = 0;
    virtual bool Get_Sex() = 0;
    virtual std::int32_t Get_AgeOld() = 0;
    virtual std::u16string Get_LNCH() = 0;
    virtual std::u16string Get_SS_No() = 0;
    virtual std::u16string Get_COUNTRYCODE() = 0;
    virtual std::u16string Get_COUNTRYIDNO() = 0;
    virtual std::u16string Get_Type_CERTIFICATE() = 0;
    virtual std::u16string Get_DateIssue() = 0;
    virtual std::u16string Get_DateFrom() = 0;
    virtual std::u16string Get_DateTo() = 0;
    virtual std::u16string Get_EHIC_No() = 0;
    virtual std::u16string Get_PersID_No() = 0;
    virtual std::u16string Get_RZOK() = 0;
    virtual std::u16string Get_ZdrRajon() = 0;
    virtual void Set_EGN(const std::u16string& Value) = 0;
    virtual void Set_Given(const std::u16string& Value) = 0;
    virtual void Set_Sur(const std::u16string& Value) = 0;
    virtual void Set_Family(const std::u16string& Value) = 0;
    virtual void Set_Sex(bool Value) = 0;
    virtual void Set_AgeOld(std::int32_t Value) = 0;
    virtual void Set_LNCH(const std::u16string& Value) = 0;
    virtual void Set_SS_No(const std::u16string& Value) = 0;
    virtual void Set_COUNTRYCODE(const std::u16string& Value) = 0;
    virtual void Set_COUNTRYIDNO(const std::u16string& Value) = 0;
    virtual void Set_Type_CERTIFICATE(const std::u16string& Value) = 0;
    virtual void Set_DateIssue(const std::u16string& Value) = 0;
    virtual void Set_DateFrom(const std::u16string& Value) = 0;
    virtual void Set_DateTo(const std::u16string& Value) = 0;
    virtual void Set_EHIC_No(const std::u16string& Value) = 0;
    virtual void Set_PersID_No(const std::u16string& Value) = 0;
    virtual void Set_RZOK(const std::u16string& Value) = 0;
    virtual void Set_ZdrRajon(const std::u16string& Value) = 0;
};

// "InquiryCard" / "Hired_Subst".
class IXMLInquiryCard_Hired_Subst : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{BAA8ECE5-EB48-449A-BB93-1A857CEA67D5}";
    virtual bool Get_H_S() = 0;
    virtual std::u16string Get_UINH_S() = 0;
    virtual std::u16string Get_FullNameH_S() = 0;
    virtual void Set_H_S(bool Value) = 0;
    virtual void Set_UINH_S(const std::u16string& Value) = 0;
    virtual void Set_FullNameH_S(const std::u16string& Value) = 0;
};

// "InquiryCard" / "AnamnesisPersonaly": the cigarette count and 22 flags.
class IXMLAnamnesisPersonaly : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{40D43EAD-7819-43DC-BB30-655D0BBCF931}";
    virtual double Get_CigaretesCount71() = 0;
    virtual bool Get_SedentaryLife02() = 0;
    virtual bool Get_Adenoma61() = 0;
    virtual bool Get_Polyp62() = 0;
    virtual bool Get_ColorectalCarcinoma21() = 0;
    virtual bool Get_Crohn63() = 0;
    virtual bool Get_Colitis64() = 0;
    virtual bool Get_CeliacDisease25() = 0;
    virtual bool Get_Type1Diabetes65() = 0;
    virtual bool Get_Type2Diabetes09() = 0;
    virtual bool Get_Dyslipidaemia11() = 0;
    virtual bool Get_FruitsVegetables66() = 0;
    virtual bool Get_Antihipertenzivni67() = 0;
    virtual bool Get_Prediabetic10() = 0;
    virtual bool Get_PregnancyChildbirth68() = 0;
    virtual bool Get_ProlongedHRT04() = 0;
    virtual bool Get_Immunosuppressed15() = 0;
    virtual bool Get_HPVvaksina69() = 0;
    virtual bool Get_WomenCancers18() = 0;
    virtual bool Get_BenignMammary19() = 0;
    virtual bool Get_Menarche07() = 0;
    virtual bool Get_Pregnancy08() = 0;
    virtual bool Get_DynamismPSA28() = 0;
    virtual void Set_CigaretesCount71(double Value) = 0;
    virtual void Set_SedentaryLife02(bool Value) = 0;
    virtual void Set_Adenoma61(bool Value) = 0;
    virtual void Set_Polyp62(bool Value) = 0;
    virtual void Set_ColorectalCarcinoma21(bool Value) = 0;
    virtual void Set_Crohn63(bool Value) = 0;
    virtual void Set_Colitis64(bool Value) = 0;
    virtual void Set_CeliacDisease25(bool Value) = 0;
    virtual void Set_Type1Diabetes65(bool Value) = 0;
    virtual void Set_Type2Diabetes09(bool Value) = 0;
    virtual void Set_Dyslipidaemia11(bool Value) = 0;
    virtual void Set_FruitsVegetables66(bool Value) = 0;
    virtual void Set_Antihipertenzivni67(bool Value) = 0;
    virtual void Set_Prediabetic10(bool Value) = 0;
    virtual void Set_PregnancyChildbirth68(bool Value) = 0;
    virtual void Set_ProlongedHRT04(bool Value) = 0;
    virtual void Set_Immunosuppressed15(bool Value) = 0;
    virtual void Set_HPVvaksina69(bool Value) = 0;
    virtual void Set_WomenCancers18(bool Value) = 0;
    virtual void Set_BenignMammary19(bool Value) = 0;
    virtual void Set_Menarche07(bool Value) = 0;
    virtual void Set_Pregnancy08(bool Value) = 0;
    virtual void Set_DynamismPSA28(bool Value) = 0;
};

// "InquiryCard" / "AnamnesisFamily": seven flags.
class IXMLAnamnesisFamily : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{23B61AA7-054A-40F5-9201-E2B8D9EC8AAB}";
    virtual bool Get_DiabetesRelativesSecond70() = 0;
    virtual bool Get_DiabetesRelatives31() = 0;
    virtual bool Get_IllnessIBS_MSB29() = 0;
    virtual bool Get_NeoCervix32() = 0;
    virtual bool Get_NeoRektosigmoide35() = 0;
    virtual bool Get_RelativesBreast33() = 0;
    virtual bool Get_ProstateCarcinoma38() = 0;
    virtual void Set_DiabetesRelativesSecond70(bool Value) = 0;
    virtual void Set_DiabetesRelatives31(bool Value) = 0;
    virtual void Set_IllnessIBS_MSB29(bool Value) = 0;
    virtual void Set_NeoCervix32(bool Value) = 0;
    virtual void Set_NeoRektosigmoide35(bool Value) = 0;
    virtual void Set_RelativesBreast33(bool Value) = 0;
    virtual void Set_ProstateCarcinoma38(bool Value) = 0;
};

// "InquiryCard" / "BiometricData". The tags begin with "bd" in lower case.
class IXMLBiometricData : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{2A6B1F5E-9374-4F77-A046-E96659B21109}";
    virtual std::int32_t Get_BdHeight39() = 0;
    virtual std::int32_t Get_BdWeight40() = 0;
    virtual std::int32_t Get_BdGirtWaist44() = 0;
    virtual std::int32_t Get_BdSystolno42() = 0;
    virtual std::int32_t Get_BdDiastolno43() = 0;
    virtual double Get_BdITM41() = 0;
    virtual void Set_BdHeight39(std::int32_t Value) = 0;
    virtual void Set_BdWeight40(std::int32_t Value) = 0;
    virtual void Set_BdGirtWaist44(std::int32_t Value) = 0;
    virtual void Set_BdSystolno42(std::int32_t Value) = 0;
    virtual void Set_BdDiastolno43(std::int32_t Value) = 0;
    virtual void Set_BdITM41(double Value) = 0;
};

// "InquiryCard" / "MDI": the laboratory values. The tags begin with "mdi" in lower case.
class IXMLMDI : public virtual IXMLNode {
public:
    static constexpr std::string_view IID = "{417E86EF-EB67-44F8-BD24-4214375C5CE7}";
    virtual double Get_MdiTH46() = 0;
    virtual double Get_MdiHDL50() = 0;
    virtual double Get_MdiTG47() = 0;
    virtual double Get_MdiNonHDL73() = 0;
    virtual double Get_MdiLDL45() = 0;
    virtual double Get_MdiGlucose48() = 0;
    virtual double Get_MdiPSA49() = 0;
    virtual void Set_MdiTH46(double Value) = 0;
    virtual void Set_MdiHDL50(double Value) = 0;
    virtual void Set_MdiTG47(double Value) = 0;
    virtual void Set_MdiNonHDL73(double Value) = 0;
    virtual void Set_MdiLDL45(double Value) = 0;
    virtual void Set_MdiGlucose48(double Value) = 0;
    virtual void Set_MdiPSA49(double Value) = 0;
};
