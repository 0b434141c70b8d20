// A product tag of the shop, its JSON form and its row in WooTags.
#pragma once

#include <string>

namespace tobrix {

class TWooPTag {
public:
    long long FTagId = 0;
    std::string FName;
    std::string FSlug;
    std::string FDescription;
    long long FCount = 0;
    std::string FCode;
    std::string FMessage;

    long long ID() const { return FTagId; }
    const std::string& Name() const { return FName; }
    const std::string& Slug() const { return FSlug; }
    const std::string& Description() const { return FDescription; }
    long long Count() const { return FCount; }
    const std::string& Code() const { return FCode; }
    const std::string& Message() const { return FMessage; }

    bool LoadFromJSON(const std::string& AJson);
    // Statements for the rows of application xAppID (the service row's).
    void InsertSQL(long long xAppID) const;
    // Removes the tag and every product's link to it.
    void DeleteSQL(long long xAppID) const;
};

}  // namespace tobrix
