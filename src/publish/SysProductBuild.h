// The parts of a shop product that come from the store database rather than
// from the stock item itself: categories, tags, attributes with their terms,
// default attributes, a variation's own attributes, related / up-sell /
// cross-sell ids, and the meta data with per-location quantities.
//
// Each builder appends to a JSON array the caller made and returns true when
// it found at least one row. A builder that finds nothing, or whose read
// fails (reported in the message of the trigger being published and in the
// log), returns false and the publisher leaves that key out of the product.
//
// Attributes, their terms and default attributes are read for the item's own
// link code, so that a variable product never takes up the rows staged for
// its variations.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "app/SysECSSControl.h"
#include "publish/SysPublishValues.h"

namespace tobrix {

using TJsonArray = nlohmann::ordered_json;

bool BuildCategories(TTrigger& xTrigger, const std::string& xStockCode, TJsonArray& xCategories);
bool BuildTags(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, TJsonArray& xTags);
bool BuildAttributes(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                     TJsonArray& xAttributes);
// The term names of one attribute of the item, each once, in the order read.
bool BuildAttributeTerms(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                         long long xAttributeID, TJsonArray& xAttributeTerms);
bool BuildDefaultAttributes(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                            TJsonArray& xDefaultAttributes);
bool BuildVariationAttributes(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                              TJsonArray& xVariationAttributes);
bool BuildRelatedIDs(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, TJsonArray& xIDs);
bool BuildUpSellIDs(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, TJsonArray& xIDs);
bool BuildCrossSellIDs(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode,
                       TJsonArray& xIDs);

// The company's SysMetaData rows of type "STKMST" for an item: one meta entry
// per row, a location entry per row with a location slug, and the total of
// the "Onhand" rows in packs of xUnits (xUnits must be at least 1). True when
// rows were found and every on-hand figure could be read. An on-hand figure
// that cannot be read (a failed query, a table or column the ERP schema does
// not have, head-office stock that is not reachable) sets xMeta.Error and
// returns false: the publisher must then not publish a quantity. Any other
// meta field that cannot be read is left out (logged).
bool BuildMetaData(TTrigger& xTrigger, const std::string& xStockCode, const std::string& xLinkCode, long long xUnits,
                   TMetaQuantities& xMeta);

// One meta field's value for an item: the first column of the first row as
// text ("" when there is none). For the field "Onhand" the sum over the
// branch (and warehouse SYS/177 when set). False (with gErrorMsg) when the
// read failed or the table or column is not one of the ERP's.
bool GetMetaValue(const std::string& xBranch, const std::string& xTableName, const std::string& xFieldName,
                  const std::string& xLinkCode, const std::string& xStockCode, std::string& xValue);

// The on-hand sum of a stock code in a branch of the head-office database
// (the remote connection of the store module). False (with gErrorMsg) when
// that database is not connected or the read failed.
bool GetHQOnhand(const std::string& xBranch, const std::string& xStockCode, double& xOnhand);

// A table and column named by configuration, checked against the ERP schema
// the service knows; the names as declared there. False when either is unknown.
bool pub_SchemaColumn(const std::string& xTable, const std::string& xColumn, std::string& xDeclaredTable,
                      std::string& xDeclaredColumn);

}  // namespace tobrix
