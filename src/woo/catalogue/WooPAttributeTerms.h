// A term of a product attribute (red, XL ...), its JSON form and its row in
// WooAttributeTerms.
#pragma once

#include <string>

namespace tobrix {

class TWooPAttributeTerm {
public:
    long long FAttributeID = 0;  // not in the term's JSON: set by the caller
    long long FTermID = 0;
    std::string FName;
    std::string FSlug;
    std::string FDescription;
    long long FMenuOrder = 0;
    long long FCount = 0;
    std::string FCode;
    std::string FMessage;

    long long AttributeID() const { return FAttributeID; }
    long long ID() const { return FTermID; }
    const std::string& Name() const { return FName; }
    const std::string& Slug() const { return FSlug; }
    const std::string& Description() const { return FDescription; }
    long long MenuOrder() const { return FMenuOrder; }
    long long Count() const { return FCount; }
    const std::string& Code() const { return FCode; }
    const std::string& Message() const { return FMessage; }

    bool LoadFromJSON(const std::string& AJson);
    // Statements for the rows of application xAppID (the service row's).
    void InsertSQL(long long xAppID) const;
    void DeleteSQL(long long xAppID) const;
};

}  // namespace tobrix
