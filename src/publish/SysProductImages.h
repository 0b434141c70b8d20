// Pictures of stock items: uploaded by FTP to the shop's web server, from
// where the shop fetches them under their public address when a product
// request names them.
//
// Parameters (module SYS): 134 folder below the FTP login directory (and
// below the public address), 135 FTP host, 136 user, 137 password, 138 port,
// 140 public address prefix. A picture is stored as <134><file> and
// published as <140><134><file>.
#pragma once

#include <string>
#include <vector>

#include "publish/SysProductBuild.h"

namespace tobrix {

// A picture uploaded for a product request; marked uploaded in STKMstImages
// only once the shop accepted the request that carried it.
struct TUploadedImage {
    long long RecID = 0;
    std::string Src;       // public address
    std::string FileName;  // without extension
};

// Uploads the item's pictures that are not uploaded yet (all of the stock
// code's pictures; only the link code's when SYS/139 is "N" and there is a
// link code) in ImageNo order and appends {"src": address} for each upload
// that worked. A failed upload is reported in the trigger's message and the
// log and skipped: its row stays not uploaded. True when there were pictures to
// upload (even if every upload failed).
bool BuildImages(TTrigger& xTrigger, const std::string& xSku, const std::string& xStockCode,
                 const std::string& xLinkCode, TJsonArray& xJSONImages, std::vector<TUploadedImage>& xUploaded);

// Marks pictures uploaded (Uploaded "Y", Src, Name) in one batch. False with
// the reason in gErrorMsg when the batch failed.
bool pub_MarkImagesUploaded(const std::vector<TUploadedImage>& xUploaded);

// A slug of a name: blanks become "-", ASCII letters and digits are kept in
// lower case, everything else is dropped; "--" becomes "-" in one pass, and
// dashes at either end are removed.
std::string CreateSlug(const std::string& Name);

// The file name (without extension) of a picture: the slug of its name, else
// the slug of the SKU (without "/") and the picture number joined by "-"
// ("ab12-3"), else "image-" and the row's RecID. Never empty.
std::string pub_ImageFileName(const std::string& xSku, long long xImageNo, const std::string& xName,
                              long long xRecID);
// The file extension of an image type: its ASCII letters and digits in
// lower case (at most 10); "" when there are none.
std::string pub_ImageExtension(const std::string& xImageType);

}  // namespace tobrix
