/*
 * Turns one card into the values of an insert's row, handing each to the receiver under its
 * parameter name. Yes/no answers travel as "Y" or "N" text, and the sections of the card are
 * reached through small lambdas. The sheet key comes from the caller, and two values are
 * constants. An exception from a getter or from the date conversion passes straight through and
 * leaves the receiver partly filled, so a caller must execute the insert only after a normal
 * return.
 */
#include "CardRow.h"

#include "CardValueConversions.h"
#include "CodePage.h"
#include "Karta_profilaktika_2017.h"

void FillCardRow(IXMLInquiryCard& card, std::int32_t sheetKey, ICardRowParams& p)
{
    auto flag = [&p](const char* name, bool value) { p.SetText(name, Bool2STR(value)); };
    // The section is asked for again at each use, so nothing is read from it before its first
    // value is due in the fill order.
    auto ap = [&card] { return card.Get_AnamnesisPersonaly(); };
    auto af = [&card] { return card.Get_AnamnesisFamily(); };
    auto bd = [&card] { return card.Get_BiometricData(); };
    auto mdi = [&card] { return card.Get_MDI(); };

    // The fill order: the column order with four parameters moved forward, so the first bad
    // value in this order is the one reported.
    p.SetInteger("pregled_id", sheetKey);
    // "2017-03-05" gives day 5, month 3, year 2017. An import run has already converted the same
    // text for the sheet lookup, so a bad date stops the card there first.
    p.SetDate("issue_date", HandMadeDate(WideToAnsi(card.Get_DateAmbulSheet())));
    p.SetDouble("CIGARETESCOUNT71", ap()->Get_CigaretesCount71());
    flag("sedentarylife02", ap()->Get_SedentaryLife02());
    flag("prolongedhrt04", ap()->Get_ProlongedHRT04());
    flag("MENARCHE07", ap()->Get_Menarche07());
    flag("PREGNANCY08", ap()->Get_Pregnancy08());
    flag("type2diabetes09", ap()->Get_Type2Diabetes09());
    flag("prediabetic10", ap()->Get_Prediabetic10());
    flag("dyslipidaemia11", ap()->Get_Dyslipidaemia11());
    flag("immunosuppressed15", ap()->Get_Immunosuppressed15());
    flag("womencancers18", ap()->Get_WomenCancers18());
    flag("benignmammary19", ap()->Get_BenignMammary19());
    flag("colorectalcarcinoma21", ap()->Get_ColorectalCarcinoma21());
    flag("celiacdisease25", ap()->Get_CeliacDisease25());
    flag("dynamismpsa28", ap()->Get_DynamismPSA28());
    // Set ahead of ADENOMA61, although its column comes after HPVVAKSINA69.
    flag("illnessibs_msb29", af()->Get_IllnessIBS_MSB29());
    flag("ADENOMA61", ap()->Get_Adenoma61());
    flag("POLYP62", ap()->Get_Polyp62());
    flag("CROHN63", ap()->Get_Crohn63());
    flag("COLITIS64", ap()->Get_Colitis64());
    flag("TYPE1DIABETES65", ap()->Get_Type1Diabetes65());
    flag("FRUITSVEGETABLES66", ap()->Get_FruitsVegetables66());
    flag("ANTIHIPERTENZIVNI67", ap()->Get_Antihipertenzivni67());
    flag("PREGNANCYCHILDBIRTH68", ap()->Get_PregnancyChildbirth68());
    flag("HPVVAKSINA69", ap()->Get_HPVvaksina69());
    flag("DIABETESRELATIVESSECOND70", af()->Get_DiabetesRelativesSecond70());
    // MDINONHDL73 and FINDRISK are the insert's last two columns, yet a bad value in either is
    // reported before one in bdheight39.
    p.SetDouble("MDINONHDL73", mdi()->Get_MdiNonHDL73());
    p.SetInteger("FINDRISK", card.Get_FINDRISK());
    flag("diabetesrelatives31", af()->Get_DiabetesRelatives31());
    flag("neocervix32", af()->Get_NeoCervix32());
    flag("relativesbreast33", af()->Get_RelativesBreast33());
    flag("neorektosigmoide35", af()->Get_NeoRektosigmoide35());
    flag("prostatecarcinoma38", af()->Get_ProstateCarcinoma38());
    p.SetInteger("bdheight39", bd()->Get_BdHeight39());
    p.SetInteger("bdweight40", bd()->Get_BdWeight40());
    p.SetDouble("bditm41", bd()->Get_BdITM41());
    p.SetInteger("bdsystolno42", bd()->Get_BdSystolno42());
    p.SetInteger("bddiastolno43", bd()->Get_BdDiastolno43());
    p.SetInteger("bdgirtwaist44", bd()->Get_BdGirtWaist44());
    p.SetDouble("mdildl45", mdi()->Get_MdiLDL45());
    p.SetDouble("mdith46", mdi()->Get_MdiTH46());
    p.SetDouble("mditg47", mdi()->Get_MdiTG47());
    p.SetDouble("mdiglucose48", mdi()->Get_MdiGlucose48());
    p.SetDouble("mdipsa49", mdi()->Get_MdiPSA49());
    p.SetDouble("mdihdl50", mdi()->Get_MdiHDL50());
    // The same for every card: nomer is -1 and is_printed is "Y".
    p.SetSmallInt("nomer", -1);
    p.SetText("is_printed", Bool2STR(true));
    p.SetDouble("score", card.Get_SCORE());
    flag("isfull", card.Get_IsFull());
}
