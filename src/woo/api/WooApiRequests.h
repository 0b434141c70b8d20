// The request pieces the shop client's frame and its endpoint operations share.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tobrix::wooapi {

inline const std::string kPrefix = "wp-json/wc/v3/";

using Query = std::vector<std::pair<std::string, std::string>>;
inline const Query kNone;
inline const Query kForce{{"force", "true"}};

inline std::string id(long long v) { return std::to_string(v); }

inline Query paging(int APage, int APerPage) {
    return {{"page", std::to_string(APage)}, {"per_page", std::to_string(APerPage)}};
}

// Pages of products and terms in the order of their ids. WooCommerce sorts
// products by creation date without a tie-break, so products made in the
// same second come back in a different order on every page: one shows twice,
// another never.
inline Query orderedPaging(int APage, int APerPage) {
    Query q = paging(APage, APerPage);
    q.emplace_back("orderby", "id");
    q.emplace_back("order", "asc");
    return q;
}

}  // namespace tobrix::wooapi
