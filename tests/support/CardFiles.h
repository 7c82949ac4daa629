#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Card files for tests, written as UTF-8 XML. Every leaf of a card gets a default value;
// a test names only what it changes.
struct TTestCard {
    // Leaf values by tag (patient identifiers, sheet number and date, flags, numbers...);
    // tags not given keep their defaults. The value is written as it stands (UTF-8 text,
    // already escaped for XML where needed).
    std::map<std::string, std::string> Values;
    // Tags of leaves or groups ("AnamnesisFamily") left out of the card entirely.
    std::set<std::string> Missing;
    // All 30 card flags (22 personal, 7 family, IsFull) set to this text.
    std::string AllFlags;
};

struct TTestDoctor {
    std::string Uin;
    std::vector<TTestCard> Cards;
};

// The default text of a card leaf, by tag.
const std::string& DefaultCardValue(const std::string& tag);
// The tags of the 30 card flags.
const std::vector<std::string>& CardFlagTags();

std::string CardFileXml(const std::vector<TTestDoctor>& doctors);
// Writes CardFileXml(doctors) to path.
void WriteCardFile(const std::string& path, const std::vector<TTestDoctor>& doctors);
