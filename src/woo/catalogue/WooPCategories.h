// A product category of the shop with its image, its JSON form and its row
// in WooCategories.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tobrix {

class TWooPCategoryImage {
public:
    long long FID = 0;
    std::string FDateCreated;
    std::string FDateCreatedGMT;
    std::string FDateModified;
    std::string FDateModifiedGMT;
    std::string FSrc;
    std::string FName;
    std::string FAlt;

    long long ID() const { return FID; }
    const std::string& DateCreated() const { return FDateCreated; }
    const std::string& DateCreatedGMT() const { return FDateCreatedGMT; }
    const std::string& DateModified() const { return FDateModified; }
    const std::string& DateModifiedGMT() const { return FDateModifiedGMT; }
    const std::string& Src() const { return FSrc; }
    const std::string& Name() const { return FName; }
    const std::string& Alt() const { return FAlt; }
};

class TWooPCategory {
public:
    long long FCategoryId = 0;
    std::string FName;
    std::string FSlug;
    long long FParent = 0;
    std::string FDescription;
    std::string FDisplay;
    TWooPCategoryImage FImage;   // owned by the category
    long long FMenuOrder = 0;    // not read from JSON
    long long FCount = 0;
    std::string FCode;
    std::string FMessage;

    long long ID() const { return FCategoryId; }
    const std::string& Name() const { return FName; }
    const std::string& Slug() const { return FSlug; }
    long long Parent() const { return FParent; }
    const std::string& Description() const { return FDescription; }
    const std::string& Display() const { return FDisplay; }
    const TWooPCategoryImage& Image() const { return FImage; }
    long long MenuOrder() const { return FMenuOrder; }
    long long Count() const { return FCount; }
    const std::string& Code() const { return FCode; }
    const std::string& Message() const { return FMessage; }

    bool LoadFromJSON(const std::string& AJson);
    // Reads the image members of a JSON object ("image" of a category).
    void SetImage(const nlohmann::json& AImage);
    // Statements for the rows of application xAppID (the service row's).
    void InsertSQL(long long xAppID) const;
    // Company and branch are accepted for the callers' sake and not used.
    void DeleteSQL(long long xAppID, const std::string& xCO, const std::string& xBranch) const;
};

}  // namespace tobrix
