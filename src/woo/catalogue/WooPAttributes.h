// A product attribute of the shop (colour, size ...), its JSON form and its
// row in WooAttributes.
#pragma once

#include <string>

namespace tobrix {

class TWooPAttribute {
public:
    long long FAttributeID = 0;
    std::string FName;
    std::string FSlug;
    std::string FType;
    std::string FOrderBy;
    bool FHasArchives = false;
    std::string FCode;     // "code" of a shop error body
    std::string FMessage;  // "message" of a shop error body

    long long ID() const { return FAttributeID; }
    const std::string& Name() const { return FName; }
    const std::string& Slug() const { return FSlug; }
    const std::string& TType() const { return FType; }
    const std::string& OrderBy() const { return FOrderBy; }
    bool HasArchives() const { return FHasArchives; }
    const std::string& Code() const { return FCode; }
    const std::string& Message() const { return FMessage; }

    // Reads one JSON object; false when the text is not a JSON object.
    bool LoadFromJSON(const std::string& AJson);
    // Append to statement list 1: the upsert of the row, its removal.
    // Statements for the rows of application xAppID (the service row's).
    void InsertSQL(long long xAppID) const;
    void DeleteSQL(long long xAppID) const;
};

}  // namespace tobrix
