/*
 * Uploads stock-item pictures over FTP and builds the product's image list. BuildImages reads the
 * item's rows of STKMstImages still marked not uploaded, names each file with pub_ImageFileName
 * (built on CreateSlug) and pub_ImageExtension, uploads it below the configured folder, and
 * appends its public address to the JSON and a TUploadedImage record. Rows are changed only by
 * pub_MarkImagesUploaded, which takes those records and sets the rows in one SQL batch; until it
 * runs, the same rows are read again by the next BuildImages.
 */
#include "publish/SysProductImages.h"

#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/SysFuncGlobal.h"
#include "erp/login/SysFuncCorvale.h"
#include "erp/login/SysLogIn.h"
#include "net/FtpUpload.h"
#include "publish/SysPublishFrame.h"

namespace tobrix {

namespace {

// An ASCII-only test, so bytes of other encodings are dropped whatever the locale.
bool asciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The upload folder: no leading "/", a "/" after it when not empty.
std::string uploadFolder() {
    // Leading slashes are removed because the remote path is relative to the FTP login directory,
    // e.g. "/img" becomes "img/".
    std::string f = sfg_Trim(sfcor_GetParam("SYS", 134));
    while (!f.empty() && f.front() == '/') f.erase(0, 1);
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

// The public address prefix, ending in "/" when not empty.
std::string publicPrefix() {
    std::string p = sfg_Trim(sfcor_GetParam("SYS", 140));
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

// A picture skipped: the reason goes to the trigger and the log.
void reportSkipped(TTrigger& trigger, const std::string& text) { pub_Fail(trigger, text, lmtInformation); }

}  // namespace

std::string CreateSlug(const std::string& Name) {
    std::string s;
    for (char c : Name) {
        if (c == ' ')
            s += '-';
        else if (asciiAlnum(c))
            s += lower(c);
    }
    std::string once;
    // One pass folds pairs only, e.g. "a   b" becomes "a---b" and then "a--b"; a trace of "  Blue
    // Mug!" gives "--blue--mug", then "-blue-mug", then "blue-mug".
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            once += '-';
            ++i;
        } else {
            once += s[i];
        }
    }
    size_t b = 0, e = once.size();
    while (b < e && once[b] == '-') ++b;
    while (e > b && once[e - 1] == '-') --e;
    return once.substr(b, e - b);
}

std::string pub_ImageFileName(const std::string& xSku, long long xImageNo, const std::string& xName,
                              long long xRecID) {
    std::string name = CreateSlug(xName);
    // A picture's own name wins whenever its slug is not empty.
    if (!name.empty()) return name;
    std::string sku;
    for (char c : xSku)
        if (c != '/') sku += c;
    sku = CreateSlug(sku);
    // The number is joined with a dash, so that AB1 picture 23 and AB12
    // picture 3 never share a file.
    if (!sku.empty()) return sku + "-" + CreateSlug(std::to_string(xImageNo < 0 ? -xImageNo : xImageNo));
    // When neither the name nor the SKU gives a slug, the RecID keeps the name unique, e.g. 42
    // gives "image-42"; a negative picture number above is used without its sign.
    return "image-" + std::to_string(xRecID);
}

// For example ".JPEG" gives "jpeg" and "image/png" gives "imagepng".
std::string pub_ImageExtension(const std::string& xImageType) {
    std::string ext;
    for (char c : xImageType)
        if (asciiAlnum(c) && ext.size() < 10) ext += lower(c);
    return ext;
}

bool BuildImages(TTrigger& xTrigger, const std::string& xSku, const std::string& xStockCode,
                 const std::string& xLinkCode, TJsonArray& xJSONImages, std::vector<TUploadedImage>& xUploaded) {
    // No data module returns false with nothing reported.
    if (!gData) return false;
    TQuery& q = gData->qryImages;
    ResultSet rows;
    try {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT * FROM STKMstImages WITH (NOLOCK)");
        q.SQL.Add(" WHERE [CO] = " + quote(gCO));
        q.SQL.Add("   AND [StockCode] = " + quote(xStockCode));
        // Without a link code, or when SYS/139 is not "N", every picture of the stock code is
        // read.
        if (sfcor_GetParam("SYS", 139) == "N" && !xLinkCode.empty()) q.SQL.Add(" AND [LinkCode] = " + quote(xLinkCode));
        q.SQL.Add(" AND [Uploaded] = " + quote("N"));
        // The first picture becomes the product's main picture.
        q.SQL.Add(" ORDER BY [ImageNo], [RecID]");
        q.Open();
        rows = q.Result();
        q.Close();
    } catch (const DbError& e) {
        q.Close();
        return pub_Fail(xTrigger, std::string("SQL Error Reading Table [STKMstImages]") + e.what(), lmtInformation,
                        ldIn);
    }
    // No pending pictures returns false before any FTP parameter is read.
    if (rows.rows.empty()) return false;

    const std::string folder = uploadFolder();
    const std::string prefix = publicPrefix();
    const std::string host = sfcor_GetParam("SYS", 135);
    const std::string user = sfcor_GetParam("SYS", 136);
    const std::string password = sfcor_GetParam("SYS", 137);
    const std::string port = sfcor_GetParam("SYS", 138);
    if (password.size() >= 3) syss_AddSecret(password);

    auto cell = [&](size_t r, const char* name) -> std::string {
        const int c = rows.columnIndex(name);
        if (c < 0) return {};
        const auto& v = rows.rows[r][static_cast<size_t>(c)];
        return v ? *v : std::string();
    };
    // An empty or non-numeric cell gives 0, so a row without a RecID is reported and named as
    // picture 0.
    auto number = [&](size_t r, const char* name) -> long long {
        try {
            return std::stoll(sfg_Trim(cell(r, name)));
        } catch (const std::exception&) {
            return 0;
        }
    };
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        const long long recId = number(r, "RecID");
        const std::string data = cell(r, "ImageData");
        syss_ProcessMessages();
        const std::string fileName = pub_ImageFileName(xSku, number(r, "ImageNo"), cell(r, "Name"), recId);
        const std::string ext = pub_ImageExtension(cell(r, "ImageType"));
        // The checks run in this order for every row, so a missing host is reported once per
        // picture; a skipped row stays "N".
        if (ext.empty()) {
            reportSkipped(xTrigger, "[BuildImages] Picture " + std::to_string(recId) + " of SKU " + xSku +
                                        " is not uploaded: its image type \"" + cell(r, "ImageType") +
                                        "\" is no file extension.");
            continue;
        }
        if (data.empty()) {
            reportSkipped(xTrigger, "[BuildImages] Picture " + std::to_string(recId) + " of SKU " + xSku +
                                        " is not uploaded: it holds no image.");
            continue;
        }
        if (sfg_Trim(host).empty()) {
            reportSkipped(xTrigger, "[BuildImages] Picture " + std::to_string(recId) + " of SKU " + xSku +
                                        " is not uploaded: no FTP host is set (parameter SYS/135).");
            continue;
        }
        // For example folder "img/", file "blue-mug" and extension "jpg" give "img/blue-mug.jpg",
        // published as the prefix followed by that path.
        const std::string remote = folder + fileName + "." + ext;
        if (!sfg_FTPUpload(host, user, password, data, remote, port)) {
            // The message in gErrorMsg after the failed upload is what is reported as the reason.
            reportSkipped(xTrigger, gErrorMsg);
            continue;
        }
        const std::string url = prefix + remote;
        xJSONImages.push_back(TJsonArray{{"src", url}});
        xUploaded.push_back(TUploadedImage{recId, url, fileName});
    }
    // True even when every picture was skipped.
    return true;
}

bool pub_MarkImagesUploaded(const std::vector<TUploadedImage>& xUploaded) {
    // Nothing to mark, or no data module, counts as success without running SQL.
    if (xUploaded.empty() || !gData) return true;
    // The batch is cleared first so it holds only these updates, one per picture keyed by its
    // RecID, run together by cor_ExecSQL(2).
    gSQL2.Clear();
    for (const TUploadedImage& img : xUploaded)
        sfg_AddSQL2("UPDATE STKMstImages SET [Uploaded] = " + quote("Y") + "," + "[Src] = " + quote(img.Src) + "," +
                    "[Name] = " + quote(img.FileName) + " WHERE [RecID] = " + quote(std::to_string(img.RecID)));
    return gData->cor_ExecSQL(2);
}

}  // namespace tobrix
