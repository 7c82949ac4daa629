#pragma once

#include "DateUtils.h"

#include <algorithm>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The benchmark's data: N cards over D doctors, every leaf filled, and the host database
// rows that let every card be imported. Every value is a function of the card's index, so
// the card file, the host database and the direct database run agree without sharing state.

// How the cards are spread: doctor d holds the cards [d * PerDoctor, (d + 1) * PerDoctor),
// the last one fewer when N is not a multiple.
struct TBenchLayout {
    int Cards = 0;
    int Doctors = 0; // as asked; DoctorCount() is how many hold cards

    int PerDoctor() const { return (Cards + Doctors - 1) / Doctors; }
    int DoctorCount() const { return (Cards + PerDoctor() - 1) / PerDoctor(); }
    int FirstCard(int doctor) const { return doctor * PerDoctor(); }
    int EndCard(int doctor) const { return std::min(Cards, (doctor + 1) * PerDoctor()); }
    // Host patients that no card names, per card.
    static constexpr int kUnrelatedPerCard = 10;
};

// The looked-up values of card i and of its doctor d (ASCII text, the same in UTF-8 and
// code page 1251).
std::string DoctorUin(int d);
std::string CardEgn(int i);
std::string CardLnch(int i); // no host patient has it as EGN
std::string CardSsNo(int i);
std::string CardEhicNo(int i);
std::string SheetNumber(int i);
TDate SheetDate(int i);
std::string SheetDateText(int i); // as the card file writes it, with a time of day

// The leaves of a card's groups and of the card itself, in file order.
enum class TLeafKind { Text, Boolean, Integer, Double };
enum class TLeafGroup { Patient, HiredSubst, Card, AnamnesisPersonaly, AnamnesisFamily, BiometricData, MDI };
struct TLeaf {
    TLeafGroup Group;
    const char* Tag;
    TLeafKind Kind;
    // The card insert takes this leaf under a parameter spelled as the tag (letter case is
    // ignored in parameter names); SCORE goes in as a double.
    bool Inserted;
};
const std::vector<TLeaf>& CardLeaves();

// The value of leaf k (its index in CardLeaves) of card i, for the kinds that are not text.
bool BooleanLeaf(int i, std::size_t k);
std::int32_t IntegerLeaf(int i, std::size_t k);
double DoubleLeaf(int i, std::size_t k);

// Writes the card file (UTF-8, indented as a practice program writes it).
void WriteCardFile(const std::string& path, const TBenchLayout& layout);

// Makes the host database at path (which must not exist): the doctors, a patient and a
// sheet for every card, ten unrelated patients per card with a sheet each, and indexes on
// every looked-up column, their statistics brought up to date.
void MakeHostDatabase(const std::string& path, const TBenchLayout& layout);
